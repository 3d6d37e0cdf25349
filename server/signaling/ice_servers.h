#pragma once

#include "app/protocol/ice_config.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// The ICE servers handed out in every "registered": the STUN URLs as one plain server, and the TURN
// URLs with time-limited credentials of the TURN REST API (coturn's use-auth-secret): user
// "<expiry unix seconds>:<device ID>", password Base64(HMAC-SHA1(secret, user)).
class IceServers final {
public:
    IceServers(std::vector<std::string> stunUrls, std::vector<std::string> turnUrls, std::string turnSecret,
               std::chrono::seconds credentialTtl);

    // Empty list when nothing is configured.
    IceConfig forDevice(std::string_view pvId, std::int64_t nowUnixSeconds) const;

    std::chrono::seconds credentialTtl() const { return ttl_; }
    static std::string turnPassword(std::string_view secret, std::string_view user);

private:
    std::vector<std::string> stun_, turn_;
    std::string secret_;
    std::chrono::seconds ttl_;
};

}  // namespace pv::server
