#pragma once

namespace pv {

// A monitor's rectangle in desktop coordinates (X11: root-window pixels; Windows: virtual screen).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

}  // namespace pv
