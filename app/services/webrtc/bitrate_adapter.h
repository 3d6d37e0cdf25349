#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace pv {

// One second of what the receiver reported about a video stream and what went out meanwhile.
struct LinkFeedback {
    double sendKbps = 0;  // bytes sent during the second, as kbit/s
    // From a receiver report that arrived during the second; none when no new report came.
    std::optional<double> fractionLost;  // 0..1
    // The newest round trip measured during the second (the connection's own ping, or the report's).
    std::optional<double> roundTripMs;
    // The connection's ping has gone unanswered for two seconds or more (a full queue or a cut).
    bool unanswered = false;
};

// What the encoder is asked for.
struct SendTarget {
    int bitrate = 0;  // bit/s
    double frameRate = 0;
    double scaleDownBy = 1.0;
    bool operator==(const SendTarget&) const = default;
};

// The sender's own congestion control (webrtcbin has none): once a second it reads the link's
// feedback and moves the target within the quality mode's range. Loss or a growing queue lowers the
// bitrate multiplicatively (towards what got through), and at the bitrate floor the frame rate, then
// the resolution; a clean link restores them in the opposite order, then raises the bitrate
// additively. For a few seconds after a back-off the bitrate stays just under what got through, so
// it settles below a narrow link instead of swinging across it; then it probes above again. A second
// with a round trip but no receiver report is judged by the queue alone (reports come every few
// seconds and can be lost on a full link); a second with neither changes nothing, unless the ping
// has gone unanswered: then the bitrate halves (down to the floor, never the frame rate or the
// picture size), since a link that loses even the ping is full or cut and a cut one comes back
// at once from the floor.
// Plain value; no I/O, no clock: each update() is one second.
class BitrateAdapter final {
public:
    // The quality mode's settings: the bitrate range and the best frame rate and scale it allows.
    struct Range {
        int minBitrate = 0;
        int maxBitrate = 0;
        double maxFrameRate = 30;
        double scaleDownBy = 1.0;
    };

    static constexpr double overuseLoss = 0.05;     // more lost than this: back off
    static constexpr double cleanLoss = 0.02;       // less lost than this (and no queue): go up
    static constexpr double overuseQueueMs = 40;    // round trip above the link's own by this much: back off
    static constexpr double cleanQueueMs = 15;      // round trip within this of the link's own: go up
    static constexpr double backOff = 0.85;         // at least this much lower per second of overuse
    static constexpr double minFrameRate = 15;      // the frame rate is halved down to this
    static constexpr double maxScaleDownBy = 3.0;   // the picture shrinks by 1.5 per step down to a third
    static constexpr int restoreAfterSeconds = 3;   // clean seconds before a frame rate or scale step back
    static constexpr int limitMemorySeconds = 3;    // seconds after a back-off that keep under what got through
    static constexpr double underLimit = 0.9;       // how far under it
    static constexpr std::size_t roundTripWindow = 30;  // seconds over which the link's own round trip is the least seen

    // Starts at the top of the range.
    explicit BitrateAdapter(Range range);

    // Starts again at the top of a new range (a change of quality mode).
    void reset(Range range);
    // One second's feedback; the target in force afterwards.
    const SendTarget& update(const LinkFeedback& feedback);
    const SendTarget& target() const { return target_; }

private:
    enum class Verdict { overuse, unanswered, hold, clean };
    Verdict judge(const LinkFeedback& feedback);
    void stepDown(const LinkFeedback& feedback);
    void stepUp();

    Range range_;
    SendTarget target_;
    int cleanSeconds_ = 0;
    int sinceOveruse_ = 0;
    int overuseRun_ = 0;  // seconds of overuse in a row, this one included
    std::optional<double> limit_;  // bit/s that got through at the last back-off
    std::deque<double> roundTrips_;
};

}  // namespace pv
