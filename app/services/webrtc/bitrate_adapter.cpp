#include "app/services/webrtc/bitrate_adapter.h"

#include <algorithm>
#include <cmath>

namespace pv {

BitrateAdapter::BitrateAdapter(Range range)
{
    reset(range);
}

void BitrateAdapter::reset(Range range)
{
    range_ = range;
    range_.minBitrate = std::clamp(range_.minBitrate, 0, range_.maxBitrate);
    target_ = {range_.maxBitrate, range_.maxFrameRate, range_.scaleDownBy};
    cleanSeconds_ = 0;
    overuseRun_ = 0;
    limit_.reset();
}

const SendTarget& BitrateAdapter::update(const LinkFeedback& feedback)
{
    ++sinceOveruse_;
    const int run = overuseRun_;
    overuseRun_ = 0;
    switch (judge(feedback)) {
        case Verdict::overuse:
            cleanSeconds_ = 0;
            sinceOveruse_ = 0;
            overuseRun_ = run + 1;
            stepDown(feedback);
            break;
        case Verdict::unanswered:
            cleanSeconds_ = 0;
            target_.bitrate = std::max(range_.minBitrate, target_.bitrate / 2);
            break;
        case Verdict::hold:
            cleanSeconds_ = 0;
            overuseRun_ = run;  // a second without news neither ends nor extends a run
            break;
        case Verdict::clean:
            ++cleanSeconds_;
            stepUp();
            break;
    }
    return target_;
}

BitrateAdapter::Verdict BitrateAdapter::judge(const LinkFeedback& feedback)
{
    // Neither a report nor a round trip: nothing is known about the link this second.
    if (!feedback.fractionLost && !feedback.roundTripMs) return feedback.unanswered ? Verdict::unanswered : Verdict::hold;
    std::optional<double> queueMs;
    if (feedback.roundTripMs) {
        roundTrips_.push_back(*feedback.roundTripMs);
        while (roundTrips_.size() > roundTripWindow) roundTrips_.pop_front();
        queueMs = *feedback.roundTripMs - *std::min_element(roundTrips_.begin(), roundTrips_.end());
    }
    const double loss = feedback.fractionLost.value_or(0);
    if (loss > overuseLoss || (queueMs && *queueMs > overuseQueueMs)) return Verdict::overuse;
    if (loss < cleanLoss && (!queueMs || *queueMs < cleanQueueMs)) return Verdict::clean;
    return Verdict::hold;
}

void BitrateAdapter::stepDown(const LinkFeedback& feedback)
{
    if (target_.bitrate > range_.minBitrate) {
        // Towards what got through, never more than halving in one second and always some way down.
        const double delivered = feedback.sendKbps * 1000 * (1 - feedback.fractionLost.value_or(0));
        if (delivered > 0) limit_ = delivered;
        const double towards = std::max(target_.bitrate * 0.5, delivered * backOff);
        // Each further second of overuse in a row steps down harder: a queue seen through the ping
        // alone says nothing of how far over the link the rate is.
        const double next = std::min(target_.bitrate * std::pow(backOff, overuseRun_), towards);
        target_.bitrate = std::max(range_.minBitrate, static_cast<int>(std::lround(next)));
    } else if (target_.frameRate > minFrameRate) {
        target_.frameRate = std::max(minFrameRate, target_.frameRate / 2);
    } else if (target_.scaleDownBy < maxScaleDownBy) {
        target_.scaleDownBy = std::min(maxScaleDownBy, target_.scaleDownBy * 1.5);
    }
}

void BitrateAdapter::stepUp()
{
    // What was given up last comes back first: the resolution, then the frame rate, then the bitrate.
    if (target_.scaleDownBy > range_.scaleDownBy || target_.frameRate < range_.maxFrameRate) {
        if (cleanSeconds_ < restoreAfterSeconds) return;
        cleanSeconds_ = 0;
        if (target_.scaleDownBy > range_.scaleDownBy)
            target_.scaleDownBy = std::max(range_.scaleDownBy, target_.scaleDownBy / 1.5);
        else
            target_.frameRate = std::min(range_.maxFrameRate, target_.frameRate * 2);
        return;
    }
    // An eighth of the range per clean second: from the floor to the top in eight seconds.
    const int step = std::max(100'000, (range_.maxBitrate - range_.minBitrate) / 8);
    int next = std::min(range_.maxBitrate, target_.bitrate + step);
    if (limit_ && sinceOveruse_ <= limitMemorySeconds) {
        const int cap = static_cast<int>(std::lround(*limit_ * underLimit));
        next = std::max(target_.bitrate, std::min(next, cap));
    } else {
        limit_.reset();
    }
    target_.bitrate = next;
}

}  // namespace pv
