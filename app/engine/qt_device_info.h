#pragma once

#include "app/engine/device_info.h"

namespace pv {

// Device information from Qt: the host name, the kernel's version and the system's machine ID
// (/etc/machine-id on Linux). A profile (PERAVIEW_PROFILE) is appended to the machine ID, so that a
// second installation on one machine is another device to the service.
class QtDeviceInfo final : public DeviceInfo {
public:
    std::optional<DeviceDetails> details() override;
    // QCoreApplication::applicationVersion(), none when it is empty.
    std::optional<std::string> appVersion() override;

    // "6.1.0" from "6.1.0-28-amd64": the leading numeric part, at most three fields.
    static std::string numericVersion(const std::string& text);
};

}  // namespace pv
