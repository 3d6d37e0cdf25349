#pragma once

#include "server/accounts/account_api.h"
#include "server/accounts/account_data_service.h"
#include "server/accounts/auth_service.h"
#include "server/accounts/device_link_service.h"
#include "server/accounts/oauth_verifier.h"
#include "server/accounts/password_hasher.h"
#include "server/accounts/secret_box.h"
#include "server/accounts/telemetry_service.h"
#include "server/accounts/trust_policy.h"
#include "server/config/server_config.h"
#include "server/store/stores.h"

#include <string>

namespace pv::server {

// The account service put together from the configuration: the password hasher, the data key
// (read from, or created in, config.dataKeyFile), the external sign-in verifier and the services
// behind the API. Owned by the server; outlives every request.
class AccountServices final {
public:
    // Throws std::runtime_error when the data key cannot be read or created.
    AccountServices(const ServerConfig& config, Stores stores, const TrustPolicy& trust, const ServerClock& clock,
                    ServerLog& log, DeviceLinkService::IsOnline isOnline, OAuthVerifier::Fetch fetch);

    AccountApi& api() { return api_; }
    // Forgets expired sign-in sessions and old limiter entries.
    void sweep();
    // Prometheus lines: accounts and the telemetry totals.
    std::string renderMetrics();

private:
    Stores stores_;
    PasswordHasher hasher_;
    SecretBox secrets_;
    OAuthVerifier oauth_;
    AuthService auth_;
    AccountDataService data_;
    DeviceLinkService devices_;
    TelemetryService telemetry_;
    AccountApi api_;
};

}  // namespace pv::server
