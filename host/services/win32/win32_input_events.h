#pragma once

#include "host/services/input_backend.h"
#include "host/services/screen_rect.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace pv {

// The SendInput records of each injected event, built without touching the system (except the
// virtual-key to scan-code mapping of virtualKeyInput). Any thread.

// Moves to the fractions (fx, fy) of `screen`, both in virtual-screen coordinates: absolute
// coordinates over the whole virtual desktop, ((width · fx + screen.left − virtual.left) · 65535 /
// virtual.width, likewise for y), truncated toward zero; flags move | absolute | virtual desk.
INPUT absoluteMoveInput(const ScreenRect& screen, const ScreenRect& virtualScreen, double fx, double fy);

// One button press or release, no coordinates.
INPUT buttonInput(MouseButton button, bool down);

// Vertical wheel data −down (a positive `down` scrolls down), then horizontal +right; a zero
// amount sends nothing for its axis.
std::vector<INPUT> wheelInputs(int down, int right);

// The virtual key with its scan code, key-up when !down, extended flag for the extended keys.
INPUT virtualKeyInput(WORD virtualKey, bool down);

// One Unicode keyboard record per UTF-16 code unit of the text (a surrogate pair gives two), all
// pressed or all released.
std::vector<INPUT> textInputs(std::string_view utf8, bool down);

}  // namespace pv
