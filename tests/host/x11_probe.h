#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace pv::test {

// The test's own view of the X server: a window covering the whole screen that receives pointer and
// key events, and queries of the server's state. Independent of the code under test.
class X11Probe final {
public:
    // One input event seen by the window: "press a", "release Left", "button-press 3 @479,539", …
    using Events = std::vector<std::string>;

    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    Display* display() const { return d_; }
    unsigned long window() const { return window_; }

    // The key and button events that reached the window since the last call (after the server has
    // processed everything sent so far).
    Events events();
    std::pair<int, int> pointer() const { return {pointerState().x, pointerState().y}; }
    // The pointer buttons held (bit 1 = button 1, …) and whether the key of a keysym is held.
    unsigned buttonsHeld() const { return pointerState().buttons; }
    bool keyHeld(unsigned long keysym) const;

    // Paints a rectangle of the window in a colour (0xRRGGBB).
    void fill(int x, int y, int w, int h, unsigned long rgb);
    // "Device Enabled" of each input device, by name.
    std::map<std::string, bool> devicesEnabled() const;

private:
    struct PointerState {
        int x, y;
        unsigned buttons;
    };
    PointerState pointerState() const;

    Display* d_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace pv::test
