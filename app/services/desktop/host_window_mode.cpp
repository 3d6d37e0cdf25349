/*
 * Switches the window between normal and compact host layouts; enter records visibility, maximised
 * state and bounds that exit puts back, and active_ makes repeated calls no-ops.
 */
#include "app/services/desktop/host_window_mode.h"

#include "app/engine/window_facility.h"

namespace pv {

void HostWindowMode::enter()
{
    if (active_) return;
    active_ = true;
    wasVisible_ = window_.isVisible();
    wasMaximized_ = window_.isMaximized();
    // Unmaximising first makes the saved bounds the normal-size rectangle, which exit restores
    // before maximising again.
    if (wasMaximized_) window_.unmaximize();
    savedBounds_ = window_.bounds();
    window_.setTitleBarVisible(false);
    window_.setMinimumSize(compactSize);
    window_.setSize(compactSize);
    window_.alignBottomRight();
    window_.setAlwaysOnTop(true);
    window_.show(false);
}

void HostWindowMode::exit()
{
    if (!active_) return;
    active_ = false;
    window_.setAlwaysOnTop(false);
    window_.setTitleBarVisible(true);
    window_.setMinimumSize(normalMinimumSize);
    if (!savedBounds_) {
        window_.setSize(defaultNormalSize);
        window_.center();
    } else {
        window_.setBounds(*savedBounds_);
    }
    if (wasMaximized_) window_.maximize();
    if (!wasVisible_) window_.hide();
}

}  // namespace pv
