#pragma once

#include "app/engine/clock.h"
#include "app/services/webrtc/desktop_sources.h"
#include "app/services/webrtc/gst_rtc_factory.h"

#include <memory>

namespace pv {
class ScreenBackend;
}

namespace pv::test {

// The screens tests capture from: the monitors of the X display, read through the host program's own
// X11 screen backend, when there is a display; otherwise one 1280×720 "Test screen" (test media paint
// their own picture of the source's size).
class TestDesktopSources final : public DesktopSources {
public:
    TestDesktopSources();
    ~TestDesktopSources() override;
    std::vector<DesktopSource> desktopSources() override;
    std::unique_ptr<ScreenFrameSource> openFrameSource(const DesktopSource& source, double maxFramesPerSecond) override;

private:
    std::unique_ptr<ScreenBackend> x11_;  // null without a display
};

// `defaults`, with the test sources switched on or off by PERAVIEW_FAKE_MEDIA ("1" or "0") when set.
gst::MediaOptions testMediaOptions(gst::MediaOptions defaults);

// The real WebRTC layer (webrtcbin) as tests build it: on TestDesktopSources, with the media options
// given (see testMediaOptions).
class TestRtcFactory final : public RtcFactory {
public:
    explicit TestRtcFactory(gst::MediaOptions media, Clock& clock = Clock::system());
    std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override
    {
        return inner_.createPeerConnection(configuration);
    }
    MediaDevices& mediaDevices() override { return inner_.mediaDevices(); }

private:
    TestDesktopSources sources_;
    gst::GstRtcFactory inner_;
};

}  // namespace pv::test
