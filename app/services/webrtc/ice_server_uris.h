#pragma once

#include "app/util/json.h"

#include <string>
#include <vector>

namespace pv {

// The ICE servers of a configuration in the URI form webrtcbin takes: "stun://host:port" and
// "turn(s)://user:password@host:port?transport=…", user and password percent-escaped (REST
// credentials hold ':', '+', '/' and '=').
struct IceServerUris {
    std::vector<std::string> stun;
    std::vector<std::string> turn;
};

// Throws RtcError for a server without "urls", a URL of another scheme, or a TURN URL without
// username and credential.
IceServerUris iceServerUris(const Json& iceServers);

}  // namespace pv
