#pragma once

#include <cstdint>
#include <string>

namespace pv::server {

// Where the shared Redis listens: redis://[[USER]:PASSWORD@]HOST[:PORT] (port 6379 by default).
struct RedisAddress {
    std::string host;
    std::uint16_t port = 6379;
    std::string username;  // "" for the default user
    std::string password;  // never logged
};

// False when the text is not such a URL.
bool parseRedisUrl(const std::string& url, RedisAddress& out);

}  // namespace pv::server
