#include "host/services/dpms_privacy_screen.h"
#include "host/services/host_platform.h"
#include "host/services/logind_system_control.h"
#include "host/services/x11_backends.h"
#include "host/services/xdg_autostart.h"

namespace pv {

HostPlatform HostPlatform::create(Clock& clock)
{
    std::shared_ptr<X11Display> display = X11Display::open();
    HostPlatform p;
    p.screens = createX11ScreenBackend(display);
    p.input = createX11InputBackend(display);
    p.cursor = createX11CursorSource(display);
    p.privacy = std::make_unique<DpmsPrivacyScreen>(createX11DisplayPower(display), clock);
    p.inputBlocker = createX11InputBlocker(display);
    p.system = LogindSystemControl::create(clock);
    p.autostart = XdgAutostart::create();
    return p;
}

}  // namespace pv
