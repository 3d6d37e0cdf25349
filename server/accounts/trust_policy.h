#pragma once

#include "server/store/account_store.h"
#include "server/store/device_record.h"
#include "server/store/device_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace pv::server {

// Which devices may be reached without a password, decided from the service's own records only.
// A device is trusted when it is linked to an account, its owner opted in on it, and the account
// has two-factor authentication on; a "trusted" connection is relayed only from a device of the
// same account to a trusted host.
class TrustPolicy final {
public:
    struct Facts {
        bool linked = false;
        bool optedIn = false;
        bool twoFactor = false;  // of the account the device is linked to
    };
    struct Decision {
        bool trusted = false;
        std::string reason;  // "" when trusted; "account_required", "totp_required" or "not_opted_in"
    };

    TrustPolicy(DeviceStore& devices, AccountStore& accounts) : devices_(devices), accounts_(accounts) {}

    static Decision decide(const Facts& facts);
    static bool allowsTrustedConnect(const DeviceRecord& caller, const DeviceRecord& host, const Facts& hostFacts);

    // Reads the account the device is linked to. Store failures throw std::runtime_error.
    Facts factsOf(const DeviceRecord& device) const;
    Decision forDevice(const DeviceRecord& device) const { return decide(factsOf(device)); }
    // Unknown devices are never trusted.
    bool trustedConnect(std::string_view callerId, std::string_view hostId) const;

private:
    DeviceStore& devices_;
    AccountStore& accounts_;
};

}  // namespace pv::server
