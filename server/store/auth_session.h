#pragma once

#include <cstdint>
#include <string>

namespace pv::server {

// One signed-in client of an account: a family of refresh tokens, of which only the newest is
// valid, and the access token issued with it. Tokens are stored as lower-case hex SHA-256 only.
// Times are milliseconds since the Unix epoch.
struct AuthSession {
    std::string id;
    std::string accountId;
    std::string accessHash;
    std::string refreshHash;
    std::int64_t accessExpiresAt = 0;
    std::int64_t refreshExpiresAt = 0;
    std::int64_t createdAt = 0;

    bool operator==(const AuthSession&) const = default;
};

}  // namespace pv::server
