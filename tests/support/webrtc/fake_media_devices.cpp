/*
 * Capture for tests: each request is recorded before any failure check. Then a stream named from a
 * shared counter is filled with fake tracks for the devices that were requested and exist.
 */
#include "tests/support/webrtc/fake_media_devices.h"

namespace pv {

QCoro::Task<std::shared_ptr<MediaStream>> FakeMediaDevices::getDisplayMedia(DisplayMediaConstraints constraints)
{
    displayRequests.push_back(constraints);
    if (displayError) throw RtcError(*displayError);
    // Display and user media share one counter: a first display request gives display-1 with track
    // screen-1, and a camera request after it gives user-2.
    auto stream = std::make_shared<MediaStream>("display-" + std::to_string(++count_));
    stream->addTrack(std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "screen-" + std::to_string(count_)));
    if (constraints.audio)
        stream->addTrack(
            std::make_shared<FakeMediaStreamTrack>(MediaKind::audio, "system-audio-" + std::to_string(count_)));
    streams.push_back(stream);
    co_return stream;
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeMediaDevices::getUserMedia(UserMediaConstraints constraints)
{
    userMediaRequests.push_back(constraints);
    if (userMediaGate) {
        const Completion<bool> gate = *userMediaGate;
        // The gate is awaited before the error check, so a gated call fails only after the test
        // completes the gate.
        co_await gate;
    }
    if (userMediaError) throw RtcError(*userMediaError);
    auto stream = std::make_shared<MediaStream>("user-" + std::to_string(++count_));
    // A requested device that is absent adds no track, so the stream can come back empty instead
    // of failing.
    if (constraints.video && hasCamera)
        stream->addTrack(std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "camera-" + std::to_string(count_)));
    if (constraints.audio && hasMicrophone)
        stream->addTrack(
            std::make_shared<FakeMediaStreamTrack>(MediaKind::audio, "microphone-" + std::to_string(count_)));
    streams.push_back(stream);
    co_return stream;
}

QCoro::Task<std::vector<DesktopSource>> FakeMediaDevices::desktopSources()
{
    if (sourcesError) throw RtcError(*sourcesError);
    co_return sources;
}

}  // namespace pv
