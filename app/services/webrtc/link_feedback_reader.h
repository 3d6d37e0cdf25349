#pragma once

#include "app/services/webrtc/bitrate_adapter.h"
#include "app/services/webrtc/rtc_types.h"

#include <chrono>
#include <optional>
#include <vector>

namespace pv {

// Reads one poll of a sender's statistics into the link's feedback for the video it sends: the send
// rate from the "outbound-rtp" video entry's bytesSent since the previous poll, and the loss and
// round trip of the matching "remote-inbound-rtp" (the receiver's report, or its report on another
// stream of the same transport when the video has none) when it is new since the previous poll; the
// round trip of the connection's own ping (the selected candidate pair's "currentRoundTripTime")
// when it changed since the previous poll, else the report's; and whether that ping has gone without
// a new answer for two polls or more (only once it has answered at all). A report whose figures are all unchanged is the same report again (none came).
// Plain value; no I/O.
class LinkFeedbackReader final {
public:
    LinkFeedback read(const std::vector<StatsReport>& reports, std::chrono::microseconds now);
    void reset();

private:
    struct Sent {
        std::chrono::microseconds time{};
        double bytes = 0;
    };
    std::optional<Sent> sent_;
    Json lastReport_;
    std::optional<double> lastPing_;
    int pollsWithoutPing_ = 0;
};

}  // namespace pv
