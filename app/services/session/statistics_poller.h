#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/clock.h"
#include "app/services/session/session_stats_calculator.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pv {

class PeerLink;
class SessionCore;

// The once-per-second statistics of a connected session: polls the connection's reports, turns them
// into the state's figures (SessionStatsCalculator) and notifies. The side whose media goes out (the
// host) also sends its figures to the other side on the "stats" channel: {"fps", "kbps", "w", "h"},
// encrypted. A poll still waiting for its reports is not doubled; one cut short by the end of the
// session is no failure, any other failure is logged "stats failed: …".
//
// Main thread only; owned by the engine, next to the peer link it polls.
class StatisticsPoller final : public QObject {
    Q_DISABLE_COPY_MOVE(StatisticsPoller)
public:
    static constexpr std::chrono::seconds interval{1};

    StatisticsPoller(SessionCore& core, PeerLink& link, QObject* parent = nullptr);

    // Also gets each poll's reports, after the figures are updated (the host adapts its send rate).
    using ReportsHandler = std::function<void(const std::vector<StatsReport>&, std::chrono::microseconds)>;
    void setReportsHandler(ReportsHandler handler) { reportsHandler_ = std::move(handler); }

    // (Re)starts from no previous sample.
    void start(SessionStatsCalculator::Direction direction);
    void stop();

private:
    QCoro::Task<> poll();
    void sendFigures();

    SessionCore& core_;
    PeerLink& link_;
    std::unique_ptr<Timer> timer_;
    SessionStatsCalculator calculator_;
    SessionStatsCalculator::Direction direction_ = SessionStatsCalculator::Direction::inbound;
    bool polling_ = false;
    ReportsHandler reportsHandler_;
};

}  // namespace pv
