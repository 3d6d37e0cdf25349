#pragma once

#include <chrono>

class QWidget;

namespace pv {

// Motion tokens and the reduced-motion question.
//
// reduced(w) answers, first match wins:
//   1. the nearest ancestor of `w` (itself included) carrying the property "pvReducedMotion" (bool),
//      so a window or a test can force it for one view tree;
//   2. the environment variable PV_REDUCED_MOTION ("1"/"true" → reduced, "0"/"false" → not);
//   3. the desktop's setting where it can be read (GNOME: org.gnome.desktop.interface
//      enable-animations = false means reduced);
//   4. not reduced.
// Main thread only.
class PvMotion final {
public:
    PvMotion() = delete;

    static bool reduced(const QWidget* w = nullptr);
    // Marks a view tree as reduced or not, or removes the mark.
    static void setReduced(QWidget* root, bool reduced);
    static void clearReduced(QWidget* root);

    // Durations.
    static constexpr std::chrono::milliseconds fast{120};          // hover, press, label cross-fade, keyboard lift
    static constexpr std::chrono::milliseconds themeChange{200};
    static constexpr std::chrono::milliseconds popIn{220};         // pop-in and dialog entrance
    static constexpr std::chrono::milliseconds fadeThroughIn{260};
    static constexpr std::chrono::milliseconds fadeThroughOut{90};
    static constexpr std::chrono::milliseconds page{300};          // page route
    static constexpr std::chrono::milliseconds snack{250};         // snack bar entrance
    static constexpr std::chrono::milliseconds pulse{2200};        // one beat of the online ring
    static constexpr std::chrono::milliseconds splash{1400};
    static constexpr std::chrono::milliseconds rootSwitch{420};    // splash to shell
    static constexpr std::chrono::milliseconds rootSwitchReduced{300};
};

}  // namespace pv
