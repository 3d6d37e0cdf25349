#pragma once

#include "app/engine/device_info.h"

namespace pv {

// Device information as the test sets it; none makes the system look unreachable.
class FakeDeviceInfo final : public DeviceInfo {
public:
    std::optional<DeviceDetails> details() override { return detailsValue; }
    std::optional<std::string> appVersion() override { return version; }

    std::optional<DeviceDetails> detailsValue = DeviceDetails{"PC-7", "6.1.0", "machine-7"};
    std::optional<std::string> version = "1.0.0";
};

}  // namespace pv
