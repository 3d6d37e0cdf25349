#pragma once

#include "server/signaling/rate_limits.h"

#include <optional>
#include <string>
#include <vector>

namespace pv::server {

// What the hub keeps of one open socket. It lives in the socket's Connection and is touched only by
// the hub's calls for that socket, which come one at a time (the socket's strand, or the completion
// of the one asynchronous step during which the socket reads nothing).
struct SignalingPeer {
    std::optional<TokenBucket> bucket;
    std::string pvId;  // "" until registered; stays when another socket takes the device over
    std::string pubkey;
    std::vector<std::string> watching;
};

}  // namespace pv::server
