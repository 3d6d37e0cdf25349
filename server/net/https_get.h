#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pv::server {

// One GET over HTTPS (TLS 1.2 or newer), the certificate checked against the system's authorities
// plus `extraCaFile` when given, and against the host name. The body of a 200 answer; throws
// std::runtime_error on anything else (refused, timed out, other status, body over `maxBytes`).
// Blocks the calling thread.
std::string httpsGet(const std::string& url, const std::string& extraCaFile, std::chrono::seconds timeout,
                     std::size_t maxBytes);

}  // namespace pv::server
