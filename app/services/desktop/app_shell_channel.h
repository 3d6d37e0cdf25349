#pragma once

#include <qcoro/qcorotask.h>

#include "app/engine/method_channel.h"

namespace pv {

class BinaryMessenger;

// The application's client of the native channel com.peraview/app (launch at log-in). A missing
// native side, a "not implemented" answer or an error answer gives nothing, silently.
class AppShellChannel final {
public:
    explicit AppShellChannel(BinaryMessenger& messenger);

    QCoro::Task<> setLaunchAtLogin(bool enabled);
    // None when the native side cannot tell.
    QCoro::Task<std::optional<bool>> isLaunchAtLogin();

private:
    MethodChannel channel_;
};

}  // namespace pv
