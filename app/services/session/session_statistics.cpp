// The once-per-second statistics of both sides, and the host's figures on the "stats" channel.
#include "app/services/session/session_engine.h"

#include <QPointer>

#include <exception>

namespace pv {

void SessionEngine::startStatistics()
{
    statisticsCalculator_ =
        SessionStatsCalculator(state_.role == SessionRole::host ? SessionStatsCalculator::Direction::outbound
                                                                : SessionStatsCalculator::Direction::inbound);
    statisticsTimer_ = s_.clock.periodic(statisticsInterval, this, [this] { pollStatistics(); });
}

void SessionEngine::stopStatistics()
{
    statisticsTimer_.reset();
}

QCoro::Task<> SessionEngine::pollStatistics()
{
    // A poll still waiting for its reports is not doubled.
    if (!pc_ || statisticsPolling_) co_return;
    statisticsPolling_ = true;
    QPointer<SessionEngine> self(this);
    QPointer<PeerConnection> pc(pc_.get());
    try {
        const std::vector<StatsReport> reports = co_await pc->getStats();
        if (!self) co_return;
        statisticsPolling_ = false;
        if (disposed_ || !statisticsTimer_) co_return;
        const std::chrono::microseconds now(s_.clock.now().microsecondsSinceEpoch());
        state_.stats = statisticsCalculator_.update(state_.stats, reports, now);
        sendStatistics();
        notify();
    } catch (const std::exception& e) {
        if (!self) co_return;
        statisticsPolling_ = false;
        // A poll cut short by the end of the session is no failure.
        if (disposed_ || !statisticsTimer_) co_return;
        log(std::string("stats failed: ") + e.what());
    }
}

void SessionEngine::sendStatistics()
{
    if (state_.role != SessionRole::host || !stats_ || stats_->state() != DataChannelState::open || !cipher_) return;
    const SessionStats& stats = state_.stats;
    const Json figures{{"fps", stats.fps}, {"kbps", stats.kbps}, {"w", stats.width}, {"h", stats.height}};
    const Bytes frame = cipher_->encryptText(figures.dump());
    stats_->send(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
}

}  // namespace pv
