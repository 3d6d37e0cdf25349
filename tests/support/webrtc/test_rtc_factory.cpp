/*
 * Gives tests screens to capture and their media options: the X display's monitors through the
 * host's X11 backend when a display opens, otherwise one fixed screen. Environment variables can
 * switch test media on or off and turn off the backend's frame source.
 */
#include "tests/support/webrtc/test_rtc_factory.h"

#include "host/services/x11_backends.h"

#include <cstdlib>
#include <string>

namespace pv::test {

TestDesktopSources::TestDesktopSources()
{
    if (!std::getenv("DISPLAY")) return;
    auto display = X11Display::open();
    // A backend is made only if the display actually opened; otherwise x11_ stays null and the
    // fixed fallback screen is used.
    if (display->get()) x11_ = createX11ScreenBackend(std::move(display));
}

TestDesktopSources::~TestDesktopSources() = default;

std::vector<DesktopSource> TestDesktopSources::desktopSources()
{
    if (x11_) return x11_->desktopSources();
    return {{"screen:0", "Test screen", 0, 0, 1280, 720}};
}

std::unique_ptr<ScreenFrameSource> TestDesktopSources::openFrameSource(const DesktopSource& source,
                                                                      double maxFramesPerSecond)
{
    // PERAVIEW_DAMAGE_CAPTURE=0 keeps the fixed-rate capture (for comparisons).
    const char* damage = std::getenv("PERAVIEW_DAMAGE_CAPTURE");
    // With no backend there is nothing to open; an unset variable or any value but exactly "0"
    // keeps the backend's frame source.
    if (!x11_ || (damage && std::string(damage) == "0")) return nullptr;
    return x11_->openFrameSource(source, maxFramesPerSecond);
}

gst::MediaOptions testMediaOptions(gst::MediaOptions defaults)
{
    if (const char* fake = std::getenv("PERAVIEW_FAKE_MEDIA")) {
        const std::string value = fake;
        // Any other value, such as "yes", leaves the caller's default as it was.
        if (value == "1") defaults.fakeMedia = true;
        if (value == "0") defaults.fakeMedia = false;
    }
    return defaults;
}

TestRtcFactory::TestRtcFactory(gst::MediaOptions media, Clock& clock) : inner_(clock, sources_, media) {}

}  // namespace pv::test
