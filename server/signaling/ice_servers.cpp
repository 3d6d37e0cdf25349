/*
 * Builds the ICE server list a device receives: the STUN URLs as one entry without credentials,
 * and the TURN URLs as a second entry whose username carries an expiry and whose password
 * turnPassword derives from the shared secret.
 */
#include "server/signaling/ice_servers.h"

#include "app/services/crypto/crypto_primitives.h"
#include "app/util/base64.h"

namespace pv::server {

IceServers::IceServers(std::vector<std::string> stunUrls, std::vector<std::string> turnUrls, std::string turnSecret,
                       std::chrono::seconds credentialTtl)
    : stun_(std::move(stunUrls)), turn_(std::move(turnUrls)), secret_(std::move(turnSecret)), ttl_(credentialTtl)
{
}

std::string IceServers::turnPassword(std::string_view secret, std::string_view user)
{
    return base64::encode(crypto::hmacSha1(toBytes(secret), toBytes(user)));
}

IceConfig IceServers::forDevice(std::string_view pvId, std::int64_t nowUnixSeconds) const
{
    IceConfig config;
    // An empty URL list adds no entry, so nothing configured gives an empty list.
    if (!stun_.empty()) config.iceServers.push_back(Json{{"urls", stun_}});
    if (!turn_.empty()) {
        // Example: now 1000, TTL 600 s, device D gives user "1600:D".
        const std::string user = std::to_string(nowUnixSeconds + ttl_.count()) + ":" + std::string(pvId);
        config.iceServers.push_back(
            Json{{"urls", turn_}, {"username", user}, {"credential", turnPassword(secret_, user)}});
    }
    return config;
}

}  // namespace pv::server
