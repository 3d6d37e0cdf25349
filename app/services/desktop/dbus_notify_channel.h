#pragma once

#include <QObject>

#include "app/services/desktop/notify_channel.h"

namespace pv {

// Desktop notifications over D-Bus (org.freedesktop.Notifications on the session bus). Without a
// bus or a notification service nothing is shown and one line is logged. The notification replaces
// the previous one of this program, so at most one is on screen.
class DbusNotifyChannel final : public QObject, public NotifyChannel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbusNotifyChannel)
public:
    explicit DbusNotifyChannel(QObject* parent = nullptr);

    void showIncoming(const QString& title, const QString& text) override;
    void cancelIncoming() override;

private:
    quint32 shownId_ = 0;  // the service's id of our notification, 0 when none
};

}  // namespace pv
