/*
 * Turns the frame-rate cap into a period and schedules each picture from the last capture: one
 * period after it when the screen changed, one refresh interval otherwise.
 */
#include "app/services/webrtc/capture_pacer.h"

#include <algorithm>
#include <cmath>

namespace pv {

// At 30 fps the period is llround(33333.3) = 33333 µs; at 0 fps or less it is 0, and the refresh
// is never shorter than the period.
CapturePacer::CapturePacer(double maxFramesPerSecond, std::int64_t refreshUs)
    : periodUs_(maxFramesPerSecond > 0 ? std::llround(1e6 / maxFramesPerSecond) : 0),
      refreshUs_(std::max(refreshUs, periodUs_))
{
}

void CapturePacer::changed(std::int64_t)
{
    changed_ = true;
}

void CapturePacer::captured(std::int64_t nowUs)
{
    last_ = nowUs;
    changed_ = false;
}

std::int64_t CapturePacer::dueAt() const
{
    if (!last_) return 0;
    return *last_ + (changed_ ? periodUs_ : refreshUs_);
}

}  // namespace pv
