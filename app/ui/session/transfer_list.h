#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

#include "app/ui/session/transfer_rate.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;

namespace pv {

class Clock;
class FileTransferService;
class Timer;

// The latest transfers of a session, newest first (eight at most, in a list at most 180 pixels high):
// direction, name, bytes done of the size, while running the speed and the time left, a button that
// cancels a transfer still waiting or running, and a 3-pixel progress bar (red when it failed or was
// cancelled). Redrawn at most ten times a second however fast the transfers go. Main thread only.
class TransferList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferList)
public:
    static constexpr int shown = 8;
    static constexpr std::chrono::milliseconds refreshInterval{100};

    TransferList(Clock& clock, QWidget* parent = nullptr);
    ~TransferList() override;

    void setService(FileTransferService* service);
    // The transfer IDs shown, top to bottom, and a row's progress text.
    std::vector<std::string> shownIds() const;
    QString progressText(const std::string& id) const;
    // Cancels a transfer as its row's button does.
    void cancel(const std::string& id);

private:
    class Row;

    void scheduleRefresh();
    void refresh();

    Clock& clock_;
    QPointer<FileTransferService> service_;
    QMetaObject::Connection subscription_;
    QVBoxLayout* rows_;
    std::vector<Row*> shownRows_;
    TransferRate rate_;
    std::unique_ptr<Timer> pending_;
};

}  // namespace pv
