#pragma once

#include "app/engine/method_channel.h"
#include "host/services/autostart.h"

namespace pv {

// Answers the channel com.peraview/app: launch at log-in ("setLaunchAtLogin", "isLaunchAtLogin")
// and "setDockVisible"; anything else is answered "not implemented". Calls are handled at once on
// the main thread. The messenger and the autostart entry must outlive the service.
class AppChannelService final {
public:
    AppChannelService(BinaryMessenger& messenger, Autostart& autostart);
    AppChannelService(const AppChannelService&) = delete;
    AppChannelService& operator=(const AppChannelService&) = delete;

private:
    MethodChannel channel_;
    Autostart& autostart_;
};

}  // namespace pv
