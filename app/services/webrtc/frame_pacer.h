#pragma once

#include <cstdint>

namespace pv {

// Caps the frame rate handed to a video encoder. The allowance advances one period per admitted frame
// rather than from the last frame's arrival, so a capture that runs at the cap but arrives with
// jitter loses nothing, while a faster capture is thinned to the cap on average. After a gap longer
// than a period no burst is let through to catch up. Not thread-safe (the caller locks).
class FramePacer {
public:
    // 0 or less: no cap.
    void setMaxFramesPerSecond(double fps) { maxFps_ = fps; }
    // Whether a frame arriving at `nowUs` (a monotonic clock in microseconds) goes to the encoder.
    bool admit(std::int64_t nowUs);

private:
    double maxFps_ = 0;
    bool started_ = false;
    double nextDueUs_ = 0;
};

}  // namespace pv
