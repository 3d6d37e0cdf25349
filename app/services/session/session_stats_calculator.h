#pragma once

#include "app/services/session/session_stats.h"
#include "app/services/webrtc/rtc_types.h"

#include <chrono>
#include <optional>
#include <vector>

namespace pv {

// Turns one poll of statistics reports into SessionStats: codec, transport and round trip of the
// selected pair, and the video's size, frame rate and bitrate. Rates come from the difference to the
// previous poll, kept separately for received and sent video, so a side that does both (a host that
// also receives the controller's camera) gets each direction's rate right.
//
// When one poll has both directions, the side's own direction is applied last and so is what the
// figures show: received video for the controller, sent video for the host.
// Plain value; no I/O.
class SessionStatsCalculator final {
public:
    enum class Direction { inbound, outbound };

    explicit SessionStatsCalculator(Direction shown = Direction::inbound) : shown_(shown) {}

    // The new figures, starting from `previous`. `now` is when the reports were taken.
    SessionStats update(const SessionStats& previous, const std::vector<StatsReport>& reports,
                        std::chrono::microseconds now);
    // Forgets the previous samples: the next update sets no rate.
    void reset();

private:
    struct Sample {
        std::chrono::microseconds time{};
        double bytes = 0;
        double frames = 0;
    };

    void applyInbound(SessionStats& stats, const Json& values, std::chrono::microseconds now);
    void applyOutbound(SessionStats& stats, const Json& values, std::chrono::microseconds now);

    Direction shown_;
    std::optional<Sample> inbound_, outbound_;
};

}  // namespace pv
