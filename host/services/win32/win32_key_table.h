#pragma once

#include <cstdint>
#include <optional>

namespace pv {

// The Windows virtual-key code of a keyboard usage code (the usage ID on the keyboard page of the
// USB HID usage tables); none for usages without a key here (50, 100, 102-223 and others). Keypad
// Enter shares Enter's code. Any thread.
std::optional<std::uint16_t> virtualKeyForUsage(std::int32_t usage);

// Whether events of the key carry the extended-key flag: Page Up/Down, End, Home, the arrows,
// Insert, Delete, both Windows keys, Application, keypad slash, right Ctrl and right Alt.
bool isExtendedVirtualKey(std::uint16_t virtualKey);

}  // namespace pv
