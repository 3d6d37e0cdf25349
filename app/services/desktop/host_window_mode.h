#pragma once

#include <QRect>

#include <optional>

namespace pv {

class WindowFacility;

// The compact host window: while this computer is being controlled the main window shrinks to an
// always-on-top strip in the bottom-right corner, shown without taking the focus, and comes back
// as it was afterwards. The application controller decides when. Main thread only; the window
// facility must outlive it.
class HostWindowMode final {
public:
    static constexpr QSize compactSize{400, 76};
    static constexpr QSize normalMinimumSize{960, 620};
    static constexpr QSize defaultNormalSize{1040, 700};

    explicit HostWindowMode(WindowFacility& window) : window_(window) {}

    bool isActive() const { return active_; }
    // Idempotent in the target state; never fail.
    void enter();
    void exit();

private:
    WindowFacility& window_;
    bool active_ = false;
    std::optional<QRect> savedBounds_;
    bool wasVisible_ = true;
    bool wasMaximized_ = false;
};

}  // namespace pv
