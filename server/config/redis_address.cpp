#include "server/config/redis_address.h"

#include <charconv>

namespace pv::server {

bool parseRedisUrl(const std::string& url, RedisAddress& out)
{
    constexpr std::string_view scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return false;
    std::string rest = url.substr(scheme.size());
    // Anything from the first slash on, such as a database number, is cut off and never read.
    if (const auto slash = rest.find('/'); slash != std::string::npos) rest.erase(slash);
    RedisAddress a;
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        const auto colon = credentials.find(':');
        a.password = colon == std::string::npos ? credentials : credentials.substr(colon + 1);
        if (colon != std::string::npos) a.username = credentials.substr(0, colon);
        rest.erase(0, at + 1);
    }
    // A bracketed host is an IPv6 literal: "[::1]:7000" gives host "::1" and leaves ":7000" for
    // the port step.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return false;
        a.host = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
    } else {
        // With no colon, substr(0, npos) takes all of rest as the host and the erase empties rest,
        // so the default port stays.
        const auto colon = rest.rfind(':');
        a.host = rest.substr(0, colon);
        rest.erase(0, colon == std::string::npos ? rest.size() : colon);
    }
    if (a.host.empty()) return false;
    if (!rest.empty()) {
        // A port must be a bare decimal from 1 to 65535: an empty ":", a sign, trailing text or 0
        // all reject the URL.
        if (rest.front() != ':' || rest.size() == 1) return false;
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), port);
        if (ec != std::errc() || end != rest.data() + rest.size() || port == 0 || port > 65535) return false;
        a.port = static_cast<std::uint16_t>(port);
    }
    out = a;
    return true;
}

}  // namespace pv::server
