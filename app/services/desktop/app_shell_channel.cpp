/*
 * Calls the native app channel for the launch-at-login setting: the setter ignores the answer, and
 * the getter turns any failed or non-boolean answer into none.
 */
#include "app/services/desktop/app_shell_channel.h"

#include "app/engine/native_channels.h"

namespace pv {

AppShellChannel::AppShellChannel(BinaryMessenger& messenger) : channel_(messenger, native_channels::app) {}

QCoro::Task<> AppShellChannel::setLaunchAtLogin(bool enabled)
{
    // Not built inside the co_await: GCC 12 miscompiles brace-initialised arguments there.
    MethodValue args = MethodValue::map({{"enabled", enabled}});
    co_await channel_.invokeMethod("setLaunchAtLogin", std::move(args));
}

QCoro::Task<std::optional<bool>> AppShellChannel::isLaunchAtLogin()
{
    const MethodResponse response = co_await channel_.invokeMethod("isLaunchAtLogin");
    if (!response.isSuccess()) co_return std::nullopt;
    // A success whose value is not a bool also gives none.
    if (const bool* b = response.value().getIf<bool>()) co_return *b;
    co_return std::nullopt;
}

}  // namespace pv
