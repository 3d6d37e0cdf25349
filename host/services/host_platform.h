#pragma once

#include "host/services/autostart.h"
#include "host/services/cursor_source.h"
#include "host/services/input_backend.h"
#include "host/services/input_blocker.h"
#include "host/services/privacy_screen.h"
#include "host/services/screen_backend.h"
#include "host/services/system_control.h"

#include <memory>

namespace pv {

class Clock;

// The platform side of the native services, one object per facility. Built once per process by
// create() (the platform's own forms, chosen at build time) or from fakes in tests. The objects
// share the platform's connections among themselves; destroy them on the main thread.
struct HostPlatform {
    std::unique_ptr<ScreenBackend> screens;
    std::unique_ptr<InputBackend> input;
    std::unique_ptr<CursorSource> cursor;  // null where the platform cannot read the pointer shape
    std::unique_ptr<PrivacyScreen> privacy;
    std::unique_ptr<InputBlocker> inputBlocker;
    std::unique_ptr<SystemControl> system;
    std::unique_ptr<Autostart> autostart;

    // The clock times the privacy screen's re-assertion and must outlive the platform. Never fails:
    // without a display the facilities report themselves unavailable and do nothing.
    static HostPlatform create(Clock& clock);
};

}  // namespace pv
