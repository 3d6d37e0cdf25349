/*
 * Implements the fake sender's two writes: each first consumes a one-shot queued error, then
 * records the request and keeps it as the sender's current state.
 */
#include "tests/support/webrtc/fake_rtp_sender.h"

namespace pv {

QCoro::Task<> FakeRtpSender::replaceTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (nextError) throw RtcError(*std::exchange(nextError, std::nullopt));
    replacedTracks.push_back(track);
    track_ = std::move(track);
    co_return;
}

QCoro::Task<> FakeRtpSender::setParameters(RtpParameters parameters)
{
    if (nextError) throw RtcError(*std::exchange(nextError, std::nullopt));
    // The encoding count must match the current one, which starts at one, so a write adding or
    // dropping an encoding throws without being recorded.
    if (parameters.encodings.size() != parameters_.encodings.size())
        throw RtcError("setParameters: the number of encodings cannot change");
    parameterWrites.push_back(parameters);
    parameters_ = std::move(parameters);
    co_return;
}

}  // namespace pv
