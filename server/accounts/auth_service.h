#pragma once

#include "app/util/json.h"
#include "server/accounts/login_limiter.h"
#include "server/log/server_log.h"
#include "server/signaling/rate_limits.h"
#include "server/signaling/server_clock.h"
#include "server/store/account_store.h"
#include "server/store/token_store.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace pv::server {

class OAuthVerifier;
class PasswordHasher;
class SecretBox;

// Who made an authenticated request: the account and the sign-in session of its access token.
struct Caller {
    std::string accountId;
    std::string sessionId;
};

// Sign-up, sign-in (password with an optional second factor, or an external id_token), token
// refresh with rotation, password change, two-factor set-up, the account itself. Answers are the
// JSON bodies of the API; refusals are ApiError. Thread-safe; password hashing runs on the
// caller's thread, so call it from the account API's own threads, not from the I/O threads.
class AuthService final {
public:
    struct Settings {
        std::int64_t accessTtlMs = 15 * 60'000;
        std::int64_t refreshTtlMs = 30LL * 86400'000;
        int registrationsPerHour = 10;
    };

    AuthService(AccountStore& accounts, TokenStore& tokens, const PasswordHasher& hasher, const SecretBox& secrets,
                OAuthVerifier& oauth, const ServerClock& clock, ServerLog& log, Settings settings);

    Json registerAccount(const Json& body, const std::string& address);
    // {"need_totp": true} when the password is right and a code is still needed.
    Json login(const Json& body, const std::string& address);
    Json oauth(std::string_view provider, const Json& body);
    Json refresh(const Json& body);
    Json changePassword(const Caller& caller, const Json& body);
    Json totpSetup(const Caller& caller);
    void totpConfirm(const Caller& caller, const Json& body);
    Json me(const Caller& caller);
    void deleteAccount(const Caller& caller);

    // From an "Authorization: Bearer <access token>" header; ApiError 401 "unauthorized" or
    // "token_expired" otherwise.
    Caller authenticate(std::string_view authorization);
    // The caller's account; 401 when it is gone.
    AccountRecord accountOf(const Caller& caller);

    // Forgets expired sessions and old limiter entries (called every few seconds).
    void sweep();

private:
    Json issueTokens(const AccountRecord& account);
    Json tokenFields(const std::string& access, const std::string& refresh) const;
    // Checks a code against the account's secret and spends it; ApiError `status` otherwise.
    void checkTotp(const AccountRecord& account, const std::string& code, unsigned status,
                   const std::string& limiterKey);
    void checkLimiter(const std::string& key) const;

    AccountStore& accounts_;
    TokenStore& tokens_;
    const PasswordHasher& hasher_;
    const SecretBox& secrets_;
    OAuthVerifier& oauth_;
    const ServerClock& clock_;
    ServerLog& log_;
    Settings settings_;
    LoginLimiter accountFailures_;
    LoginLimiter addressFailures_;
    std::mutex registrationsMutex_;
    AttemptLimiter registrations_;
};

}  // namespace pv::server
