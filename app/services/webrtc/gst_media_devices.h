#pragma once

#include "app/engine/clock.h"
#include "app/services/webrtc/desktop_sources.h"
#include "app/services/webrtc/media_devices.h"

#include <string>

namespace pv::gst {

struct MediaOptions {
    // Test sources instead of the screen, camera and microphone, like the fake devices of browsers: a
    // moving test picture (the size of the selected source) and a tone. Set by the tests' factories.
    bool fakeMedia = false;
    // With fakeMedia: the screen is still the real X display (tests of screen capture next to a test
    // camera and microphone).
    bool realScreen = false;
    // Whether a PulseAudio (or PipeWire) server is there: system audio, microphone and playback.
    bool pulseAudio = false;

    // What this machine offers: PulseAudio when its socket (or PULSE_SERVER) is there.
    static MediaOptions fromEnvironment();
};

// Capture with GStreamer: the platform's capture driven by screen changes when it has one and the
// pointer is left out (DesktopSources::openFrameSource), else ximagesrc at the asked frame rate, on
// the rectangle of a desktop source; the PulseAudio monitor
// source for system audio (silence without PulseAudio), v4l2src for the camera and pulsesrc for the
// microphone. The desktop sources come from the platform (the host's screen backend). Main thread
// only; the sources outlive the devices.
class GstMediaDevices final : public MediaDevices {
public:
    GstMediaDevices(Clock& clock, DesktopSources& sources, MediaOptions options);

    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(DisplayMediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(UserMediaConstraints constraints) override;
    QCoro::Task<std::vector<DesktopSource>> desktopSources() override;

private:
    Clock& clock_;
    DesktopSources& sources_;
    MediaOptions options_;
};

}  // namespace pv::gst
