/*
 * Binds one handler to the method channel that dispatches on the method name: setDockVisible
 * succeeds without doing anything, the launch-at-login pair goes to the Autostart entry, and any
 * other name is answered notImplemented.
 */
#include "host/services/app_channel_service.h"

#include "app/engine/method_arguments.h"

namespace pv {

AppChannelService::AppChannelService(BinaryMessenger& messenger, Autostart& autostart)
    : channel_(messenger, "com.peraview/app"), autostart_(autostart)
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
        const MethodArguments args(call.argument);
        if (call.method == "setDockVisible") {
            // Accepted and ignored; no argument is read.
            result.success();
        } else if (call.method == "setLaunchAtLogin") {
            // The wire texts are shared with the other platforms' form of this service.
            if (autostart_.setEnabled(args.boolean("enabled")))
                result.success();
            else
                result.error("launch_at_login", "registry write failed");
        } else if (call.method == "isLaunchAtLogin") {
            result.success(autostart_.isEnabled());
        } else {
            result.notImplemented();
        }
    });
}

}  // namespace pv
