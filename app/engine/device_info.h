#pragma once

#include <optional>
#include <string>

namespace pv {

// What the operating system says about this computer and this program.
struct DeviceDetails {
    std::string computerName;
    std::string osVersion;  // e.g. "6.1.0" (major.minor.patch of the system)
    std::string machineId;  // a stable identifier of this installation's machine, "" when unknown
};

// The device- and package-information facility. Main thread only.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    // None when the system cannot be asked.
    virtual std::optional<DeviceDetails> details() = 0;
    // The application package's version, none when unknown.
    virtual std::optional<std::string> appVersion() = 0;
};

}  // namespace pv
