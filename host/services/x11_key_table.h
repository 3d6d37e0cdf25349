#pragma once

#include <cstdint>
#include <optional>

namespace pv::x11_keys {

// The X keysym of a keyboard usage code (USB HID keyboard page), and a second keysym to try when
// the keyboard map has no key for the first (right Alt is AltGr on many layouts).
struct UsageKeysym {
    unsigned long keysym = 0;
    unsigned long alternate = 0;
};

// The keys a remote controller may press: letters, digits, punctuation, editing and navigation
// keys, F1-F12, the keypad (keypad Enter as Enter) and the eight modifiers. nullopt for every
// other code (among them 0, 50, 100 and 102-223).
std::optional<UsageKeysym> forUsage(std::int32_t usage);

// The keysym that types one Unicode character: Latin-1 characters are their own keysym, the rest
// the Unicode keysym range; tab, newline, carriage return, backspace, escape and delete become
// their keys. 0 for other control characters, surrogates and values beyond U+10FFFF.
unsigned long forCharacter(char32_t c);

}  // namespace pv::x11_keys
