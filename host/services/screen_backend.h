#pragma once

#include "app/util/bytes.h"
#include "host/services/screen_rect.h"

#include <optional>
#include <vector>

namespace pv {

// The host's monitors and screen images. Main thread only.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;

    // Every monitor of the desktop in the system's enumeration order, read afresh on each call.
    virtual std::vector<ScreenRect> monitors() = 0;
    // The whole primary screen, used when there are no monitors to enumerate.
    virtual ScreenRect wholeScreen() = 0;
    // The pixels inside rect as one PNG file; nullopt when capturing or encoding fails.
    virtual std::optional<Bytes> capturePng(const ScreenRect& rect) = 0;
    // Whether the screen can be read at all (reported as the screen-capture permission).
    virtual bool canCapture() = 0;
};

}  // namespace pv
