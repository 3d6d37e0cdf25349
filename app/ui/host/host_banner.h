#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

#include "app/services/session/session_engine.h"

namespace pv {

class AppController;
class PvText;
class SessionEngine;

// The bar above the shell's content while a hosted session is live: who watches or controls this
// screen, for how long, and Stop.
class HostBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostBanner)
public:
    HostBanner(AppController& controller, SessionEngine* engine, QWidget* parent = nullptr);
    SessionEngine* engine() const;
    QString text() const;
    // The session's chat in a dialog.
    void openChat();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void refresh();

    AppController& c_;
    QPointer<SessionEngine> engine_;
    PvText* text_;
    QWidget* recordDot_;
    PvText* duration_;
    QWidget* stop_;
};

}  // namespace pv
