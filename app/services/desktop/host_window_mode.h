#pragma once

#include <QRect>

#include <optional>

namespace pv {

class WindowFacility;

// The compact host window: while this computer is being controlled the main window shrinks to a
// frameless, always-on-top 400 × 76 strip in the bottom-right corner of the screen under the pointer,
// shown without taking the focus, and comes back as it was afterwards. The application controller
// decides when. Main thread only; the window facility must outlive it.
//
// A window call that fails while the strip is being made brings the full window back (a half-made
// strip would leave a small, stuck window): enter() then reports false and the mode stays off.
// A failing call while leaving does not stop the remaining steps.
class HostWindowMode final {
public:
    static constexpr QSize compactSize{400, 76};
    static constexpr QSize normalMinimumSize{960, 620};
    static constexpr QSize defaultNormalSize{1040, 700};

    explicit HostWindowMode(WindowFacility& window) : window_(window) {}

    bool isActive() const { return active_; }
    // Idempotent in the target state; they never throw. enter(): false when the strip could not be
    // made and the full window was restored instead.
    bool enter();
    void exit();

private:
    void restore();

    WindowFacility& window_;
    bool active_ = false;
    std::optional<QRect> savedBounds_;
    bool wasVisible_ = true;
    bool wasMaximized_ = false;
};

}  // namespace pv
