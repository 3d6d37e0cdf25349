#include "app/services/webrtc/frame_pacer.h"

namespace pv {

bool FramePacer::admit(std::int64_t nowUs)
{
    if (maxFps_ <= 0) return true;
    const double period = 1e6 / maxFps_;
    const auto now = static_cast<double>(nowUs);
    // A quarter period of slack takes an early frame of a jittery capture at the cap.
    if (started_ && now < nextDueUs_ - period / 4) return false;
    nextDueUs_ = started_ && now - nextDueUs_ <= period ? nextDueUs_ + period : now + period;
    started_ = true;
    return true;
}

}  // namespace pv
