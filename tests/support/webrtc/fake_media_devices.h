#pragma once

#include "app/engine/completion.h"
#include "app/services/webrtc/media_devices.h"
#include "tests/support/webrtc/fake_media_stream_track.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

// Capture for unit tests: which devices exist and which capture fails are fields; every request is
// recorded; each capture returns fake tracks.
class FakeMediaDevices final : public MediaDevices {
public:
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(DisplayMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(UserMediaConstraints constraints) override;
    QCoro::Task<std::vector<DesktopSource>> desktopSources() override;

    std::vector<DesktopSource> sources{{"screen:0", "Screen 1", 0, 0, 1920, 1080}};
    bool hasCamera = true;
    bool hasMicrophone = true;
    std::optional<std::string> displayError, userMediaError, sourcesError;
    // When set, camera and microphone capture wait until the test completes it (a slow device).
    std::optional<Completion<bool>> userMediaGate;

    std::vector<DisplayMediaConstraints> displayRequests;
    std::vector<UserMediaConstraints> userMediaRequests;
    std::vector<std::shared_ptr<MediaStream>> streams;  // every stream handed out

private:
    int count_ = 0;
};

}  // namespace pv
