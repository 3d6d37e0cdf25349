/*
 * Drives a SessionStatsCalculator from a periodic Clock timer. Each poll awaits the peer
 * connection's reports, stores the new figures in the core's state, sends them on the stats
 * channel for the outbound side, passes the reports to the optional handler and then notifies.
 * start must run before polling begins, and stop drops the timer, which a pending poll reads as
 * the session's end.
 */
#include "app/services/session/statistics_poller.h"

#include "app/services/session/peer_link.h"
#include "app/services/session/session_core.h"
#include "app/services/webrtc/data_channel.h"

#include <QPointer>

#include <exception>

namespace pv {

StatisticsPoller::StatisticsPoller(SessionCore& core, PeerLink& link, QObject* parent)
    : QObject(parent), core_(core), link_(link)
{
}

void StatisticsPoller::start(SessionStatsCalculator::Direction direction)
{
    direction_ = direction;
    // A fresh calculator drops earlier samples, so the first poll after a restart sets no rates.
    calculator_ = SessionStatsCalculator(direction);
    timer_ = core_.services.clock.periodic(interval, this, [this] { poll(); });
}

void StatisticsPoller::stop()
{
    timer_.reset();
}

QCoro::Task<> StatisticsPoller::poll()
{
    // A poll still waiting for its reports is not doubled.
    if (!link_.connection() || polling_) co_return;
    polling_ = true;
    // self is rechecked after the await, because the poller may be destroyed while the reports are
    // pending.
    QPointer<StatisticsPoller> self(this);
    QPointer<PeerConnection> pc(link_.connection());
    try {
        const std::vector<StatsReport> reports = co_await pc->getStats();
        if (!self) co_return;
        polling_ = false;
        if (core_.disposed || !timer_) co_return;
        const std::chrono::microseconds now(core_.services.clock.now().microsecondsSinceEpoch());
        core_.state.stats = calculator_.update(core_.state.stats, reports, now);
        sendFigures();
        if (reportsHandler_) reportsHandler_(reports, now);
        core_.notify();
    } catch (const std::exception& e) {
        if (!self) co_return;
        polling_ = false;
        // A poll cut short by the end of the session is no failure.
        if (core_.disposed || !timer_) co_return;
        core_.log(std::string("stats failed: ") + e.what());
    }
}

void StatisticsPoller::sendFigures()
{
    DataChannel* channel = link_.statsChannel();
    SessionCipher* key = core_.key();
    // Only the outbound side sends, and only on an open channel with a session key; otherwise the
    // figures stay local.
    if (direction_ != SessionStatsCalculator::Direction::outbound || !channel ||
        channel->state() != DataChannelState::open || !key)
        return;
    const SessionStats& stats = core_.state.stats;
    const Json figures{{"fps", stats.fps}, {"kbps", stats.kbps}, {"w", stats.width}, {"h", stats.height}};
    const Bytes frame = key->encryptText(figures.dump());
    channel->send(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
}

}  // namespace pv
