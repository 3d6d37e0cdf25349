#pragma once

#include "server/store/auth_session.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pv::server {

// Where the service keeps sign-in sessions and the hashes of retired refresh tokens. Thread-safe
// and synchronous; storage failures throw std::runtime_error.
class TokenStore {
public:
    enum class RotateOutcome {
        rotated,  // the token was the family's newest: the session now holds the new hashes
        reused,   // the token had been rotated away already: the whole family is revoked
        expired,  // the newest token, but past its lifetime: the session is gone
        unknown,  // no family knows it (never issued, or revoked)
    };

    virtual ~TokenStore() = default;

    virtual void insert(const AuthSession& session) = 0;
    virtual std::optional<AuthSession> findByAccessHash(std::string_view accessHash) = 0;

    // One atomic step: if `presentedRefreshHash` is the newest of its family and still valid, the
    // session takes `next`'s hashes and expiry times and the presented hash is retired. On
    // `rotated` the updated session is written to `out`.
    virtual RotateOutcome rotate(std::string_view presentedRefreshHash, const AuthSession& next, std::int64_t nowMs,
                                 AuthSession* out) = 0;
    // Replaces the tokens of one session (after a password change), retiring its refresh token.
    virtual void replaceTokens(const AuthSession& session) = 0;

    virtual void remove(std::string_view sessionId) = 0;
    // Every session of the account but `keepSessionId`.
    virtual void removeOthers(std::string_view accountId, std::string_view keepSessionId) = 0;
    // Forgets sessions whose refresh token has expired; the number removed.
    virtual std::int64_t removeExpired(std::int64_t nowMs) = 0;
};

}  // namespace pv::server
