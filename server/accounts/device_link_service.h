#pragma once

#include "app/util/json.h"
#include "server/accounts/auth_service.h"
#include "server/accounts/trust_policy.h"
#include "server/signaling/server_clock.h"
#include "server/store/account_store.h"
#include "server/store/device_store.h"

#include <functional>
#include <string>
#include <string_view>

namespace pv::server {

// The devices of an account: linking a device by its device token, listing them with their
// trust as the signaling service decides it, and the trust opt-in (which needs two-factor
// authentication to be turned on). Thread-safe.
class DeviceLinkService final {
public:
    using IsOnline = std::function<bool(const std::string& pvId)>;

    DeviceLinkService(DeviceStore& devices, AccountStore& accounts, const TrustPolicy& trust, const ServerClock& clock,
                      IsOnline isOnline)
        : devices_(devices), accounts_(accounts), trust_(trust), clock_(clock), isOnline_(std::move(isOnline))
    {
    }

    Json list(const Caller& caller);
    Json link(const Caller& caller, const Json& body);
    Json setTrusted(const Caller& caller, std::string_view pvId, const Json& body);

private:
    Json item(const DeviceRecord& device);

    DeviceStore& devices_;
    AccountStore& accounts_;
    const TrustPolicy& trust_;
    const ServerClock& clock_;
    IsOnline isOnline_;
};

}  // namespace pv::server
