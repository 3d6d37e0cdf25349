#pragma once

#include "server/accounts/json_web_keys.h"
#include "server/config/server_config.h"
#include "server/signaling/server_clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// Who an identity provider says signed in.
struct ExternalIdentity {
    std::string issuer;
    std::string subject;
    std::optional<std::string> email;  // only when the provider says it is verified
    std::string name;
};

// Checks the id_token of an external sign-in (OpenID Connect) against the issuers of the
// configuration: an RS256 or ES256 signature by a key of the issuer's JWKS (a file, or an HTTPS
// URL cached for an hour and fetched again for an unknown key id at most once a minute), the
// issuer, the audience, and the expiry with one minute of leeway. Thread-safe.
class OAuthVerifier final {
public:
    // Gets a JWKS document over HTTPS; throws std::runtime_error on failure.
    using Fetch = std::function<std::string(const std::string& url)>;

    OAuthVerifier(std::vector<OAuthIssuer> issuers, Fetch fetch, const ServerClock& clock);
    ~OAuthVerifier();

    bool configured(std::string_view provider) const;
    // Throws ApiError: 501 "oauth_not_configured" for a provider without an issuer, 401
    // "invalid_token" for a token that fails a check (the message says which), 502
    // "oauth_unavailable" when the issuer's keys cannot be fetched.
    ExternalIdentity verify(std::string_view provider, const std::string& idToken);

private:
    struct Source;
    std::shared_ptr<const JsonWebKeys> keysOf(Source& source, bool refresh);

    std::vector<std::unique_ptr<Source>> sources_;
    Fetch fetch_;
    const ServerClock& clock_;
};

}  // namespace pv::server
