#pragma once

#include "app/services/webrtc/desktop_sources.h"
#include "app/util/bytes.h"
#include "host/services/screen_rect.h"

#include <optional>
#include <vector>

namespace pv {

// The host's monitors and screen images; also what display capture can show (DesktopSources), so the
// native services and the capture enumerate the monitors in one place. Main thread only.
class ScreenBackend : public DesktopSources {
public:
    ~ScreenBackend() override = default;

    // Every monitor of the desktop in the system's enumeration order, read afresh on each call.
    virtual std::vector<ScreenRect> monitors() = 0;
    // The whole primary screen, used when there are no monitors to enumerate.
    virtual ScreenRect wholeScreen() = 0;
    // The pixels inside rect as one PNG file; nullopt when capturing or encoding fails.
    virtual std::optional<Bytes> capturePng(const ScreenRect& rect) = 0;
    // Whether the screen can be read at all (reported as the screen-capture permission).
    virtual bool canCapture() = 0;
    // The monitors as capture sources "screen:<i>", "Screen <i+1>"; the whole screen when there are
    // none. Platforms that know the monitors' names give those.
    std::vector<DesktopSource> desktopSources() override;
};

}  // namespace pv
