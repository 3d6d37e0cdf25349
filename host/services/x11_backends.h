#pragma once

#include "host/services/cursor_source.h"
#include "host/services/display_power.h"
#include "host/services/input_backend.h"
#include "host/services/input_blocker.h"
#include "host/services/screen_backend.h"
#include "host/services/x11_display.h"

#include <memory>

namespace pv {

// The X11 forms of the host facilities, all on one shared connection.
// Input: XTest on the root window; fractions 0 and 1 are a monitor's first and last pixel; the wheel
// in whole notches (buttons 4-7); keys through a keysym table; text typed on the key press (press
// and release per character, the release call does nothing) through spare keycodes mapped to each
// character in turn and cleared again when the backend goes, which also releases what it holds.
std::unique_ptr<InputBackend> createX11InputBackend(std::shared_ptr<X11Display> display);
// Screens: XRandR monitors; capture through MIT-SHM (XGetImage when unavailable), PNG through Qt.
std::unique_ptr<ScreenBackend> createX11ScreenBackend(std::shared_ptr<X11Display> display);
// Pointer shape: XFixes.
std::unique_ptr<CursorSource> createX11CursorSource(std::shared_ptr<X11Display> display);
// Monitor power: DPMS.
std::unique_ptr<DisplayPower> createX11DisplayPower(std::shared_ptr<X11Display> display);
// Local input: the "Device Enabled" property of every physical (non-XTest) slave device (XInput2).
std::unique_ptr<InputBlocker> createX11InputBlocker(std::shared_ptr<X11Display> display);

}  // namespace pv
