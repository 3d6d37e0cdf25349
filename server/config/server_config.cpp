/*
 * Checks listen addresses and loopback hosts by handing the text to inet_pton, so only numeric
 * IPv4 or IPv6 addresses are accepted, with localhost as the one name rewritten first.
 */
#include "server/config/server_config.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace pv::server {

bool parseListenAddress(const std::string& text, std::string& host, std::uint16_t& port)
{
    std::string h, p;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The bracket must be followed directly by ":port"; "[::1]" alone or "[::1]x" is rejected.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
        in6_addr a6{};
        if (inet_pton(AF_INET6, h.c_str(), &a6) != 1) return false;
    } else {
        // The last colon splits host from port, so an unbracketed IPv6 address leaves a host that
        // fails the IPv4 check.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h == "localhost") h = "127.0.0.1";
        in_addr a4{};
        if (inet_pton(AF_INET, h.c_str(), &a4) != 1) return false;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    // An empty port, trailing text or a value above 65535 rejects the text, and host and port are
    // written only after every check has passed.
    if (ec != std::errc() || end != p.data() + p.size() || p.empty() || value > 65535) return false;
    host = h;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool isLoopbackAddress(const std::string& numericHost)
{
    in_addr a4{};
    // s_addr is in network order; ntohl puts the first octet in the top byte, so 127.x.y.z shifted
    // by 24 gives 127.
    if (inet_pton(AF_INET, numericHost.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, numericHost.c_str(), &a6) == 1) return std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0;
    return false;
}

}  // namespace pv::server
