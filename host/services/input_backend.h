#pragma once

#include "host/services/screen_rect.h"

#include <cstdint>
#include <string_view>

namespace pv {

enum class MouseButton { Left, Right, Middle };

// Synthesised pointer and keyboard input on the local desktop. Main thread only. Each call has
// reached the system when it returns.
class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Moves the pointer to the fractions (fx, fy) of screen: 0 is the left or top edge, 1 the right
    // or bottom edge; values outside 0-1 are not clamped here.
    virtual void moveTo(const ScreenRect& screen, double fx, double fy) = 0;
    virtual void button(MouseButton button, bool down) = 0;
    // Turns the wheel by whole steps: positive `down` scrolls down, positive `right` scrolls right.
    virtual void scroll(int down, int right) = 0;
    // The size of one step of scroll() in wheel units, where one notch is 120 units: 1 where the
    // system takes fine wheel data, 120 where it only knows whole notches.
    virtual double wheelUnitsPerStep() const = 0;

    // Presses or releases the key of a keyboard usage code (USB HID keyboard page). False when the
    // code has no key in this backend's table (nothing is sent then).
    virtual bool key(std::int32_t usage, bool down) = 0;
    // Types UTF-8 text for a key that has no usage entry; `down` is the key's direction.
    virtual void typeText(std::string_view utf8, bool down) = 0;
    // Releases every key and button this backend pressed and has not released. False when the
    // platform offers no such operation.
    virtual bool releaseAll() = 0;

    // Whether input can be injected at all (reported as the accessibility permission).
    virtual bool isAvailable() = 0;
};

}  // namespace pv
