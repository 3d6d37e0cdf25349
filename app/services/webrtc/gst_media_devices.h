#pragma once

#include "app/engine/clock.h"
#include "app/services/webrtc/media_devices.h"

#include <string>

namespace pv::gst {

struct MediaOptions {
    // Test sources instead of the screen, camera and microphone (PERAVIEW_FAKE_MEDIA=1), like the
    // fake devices of browsers: a moving test picture and a tone.
    bool fakeMedia = false;
    // With fakeMedia: the screen is still the real X display (tests of screen capture next to a test
    // camera and microphone).
    bool realScreen = false;
    // Whether a PulseAudio (or PipeWire) server is there: system audio, microphone and playback.
    bool pulseAudio = false;

    static MediaOptions fromEnvironment();
};

// Capture with GStreamer: ximagesrc on the rectangle of an XRandR monitor, the PulseAudio monitor
// source for system audio (silence without PulseAudio), v4l2src for the camera and pulsesrc for the
// microphone. Main thread only.
class GstMediaDevices final : public MediaDevices {
public:
    GstMediaDevices(Clock& clock, MediaOptions options);

    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(DisplayMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(UserMediaConstraints constraints) override;
    QCoro::Task<std::vector<DesktopSource>> desktopSources() override;

    // The monitors of the X display ($DISPLAY); throws RtcError without one.
    static std::vector<DesktopSource> x11Monitors();

private:
    std::vector<DesktopSource> sources();

    Clock& clock_;
    MediaOptions options_;
};

}  // namespace pv::gst
