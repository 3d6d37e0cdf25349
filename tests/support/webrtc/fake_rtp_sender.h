#pragma once

#include "app/services/webrtc/media_stream.h"
#include "app/services/webrtc/rtp_sender.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// A sender for unit tests: keeps its parameters and records every write and track replacement.
class FakeRtpSender final : public RtpSender {
public:
    FakeRtpSender(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)
        : kind_(track->kind()), track_(std::move(track)), stream_(std::move(stream))
    {
    }

    std::shared_ptr<MediaStreamTrack> track() const override { return track_; }
    MediaKind kind() const override { return kind_; }
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaStreamTrack> track) override;
    RtpParameters parameters() const override { return parameters_; }
    QCoro::Task<> setParameters(RtpParameters parameters) override;

    const std::shared_ptr<MediaStream>& stream() const { return stream_; }
    std::vector<RtpParameters> parameterWrites;
    std::vector<std::shared_ptr<MediaStreamTrack>> replacedTracks;
    // Makes the next setParameters()/replaceTrack() fail with this text.
    std::optional<std::string> nextError;

private:
    MediaKind kind_;
    std::shared_ptr<MediaStreamTrack> track_;
    std::shared_ptr<MediaStream> stream_;
    RtpParameters parameters_{{RtpEncodingParameters{}}};
};

}  // namespace pv
