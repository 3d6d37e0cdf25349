#pragma once

#include <cstdint>
#include <optional>

namespace pv {

// The USB HID usage (keyboard page 0x07, the usage ID alone) of a physical key, from the Linux
// evdev key code that X11 reports as its keycode − 8. Every physical key maps whatever the keyboard
// layout, so the host types the key the user pressed. None for keys without a usage.
std::optional<std::uint16_t> hidUsageFromEvdev(int evdevCode);
// From an X11 keycode (QKeyEvent::nativeScanCode() on xcb).
std::optional<std::uint16_t> hidUsageFromX11Keycode(std::uint32_t keycode);

}  // namespace pv
