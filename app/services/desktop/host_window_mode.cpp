#include "app/services/desktop/host_window_mode.h"

#include "app/engine/debug_log.h"
#include "app/engine/window_facility.h"

#include <exception>
#include <functional>
#include <string>

namespace pv {
namespace {

// Runs one window call; a failure is logged and reported as false.
bool attempt(const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        debugLog(std::string("host window failed: ") + e.what());
    } catch (...) {
        debugLog("host window failed: unknown error");
    }
    return false;
}

}  // namespace

bool HostWindowMode::enter()
{
    if (active_) return true;
    active_ = true;
    const bool made = attempt([this] {
        wasVisible_ = window_.isVisible();
        wasMaximized_ = window_.isMaximized();
        if (wasMaximized_) window_.unmaximize();
        savedBounds_ = window_.bounds();
        window_.setTitleBarVisible(false);
        window_.setMinimumSize(compactSize);
        window_.setSize(compactSize);
        window_.alignBottomRight();
        window_.setAlwaysOnTop(true);
        window_.show(false);
    });
    if (made) return true;
    active_ = false;
    restore();
    // Whatever it was before, the window stays on screen while someone is connected.
    attempt([this] { window_.show(false); });
    return false;
}

void HostWindowMode::exit()
{
    if (!active_) return;
    active_ = false;
    restore();
    if (!wasVisible_) attempt([this] { window_.hide(); });
}

void HostWindowMode::restore()
{
    // Each step on its own: one refusal must not leave the window small or frameless.
    attempt([this] { window_.setAlwaysOnTop(false); });
    attempt([this] { window_.setTitleBarVisible(true); });
    attempt([this] { window_.setMinimumSize(normalMinimumSize); });
    attempt([this] {
        if (!savedBounds_) {
            window_.setSize(defaultNormalSize);
            window_.center();
        } else {
            window_.setBounds(*savedBounds_);
        }
    });
    if (wasMaximized_) attempt([this] { window_.maximize(); });
}

}  // namespace pv
