#pragma once

#include "app/util/json.h"

#include <string_view>
#include <vector>

namespace pv {

// The ICE servers a peer connection uses, in the form the WebRTC layer takes (objects with a
// "urls" list, plus "username"/"credential" for a relay), passed on unchanged.
struct IceConfig {
    std::vector<Json> iceServers{};

    // Used until the service sends its own: one STUN server, "stun:<host>:19302". The host is
    // configuration.
    static IceConfig defaultFor(std::string_view stunHost);

    // Reads {"iceServers": [...]}; a missing list is empty; throws FormatError on a wrong JSON type.
    static IceConfig fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const IceConfig&) const = default;
};

}  // namespace pv
