#pragma once

#include "app/util/json.h"

#include <string>

namespace pv {

// The other side of a request or session; also the "from" object of signaling messages.
struct RemotePeer {
    std::string pvId{};
    std::string name{};
    std::string initials{};
    std::string pubkey{};  // Base64 of the X25519 public key
    std::string platform{};

    // Every key optional (""); throws FormatError on a wrong JSON type.
    static RemotePeer fromJson(const Json& json);
    // "platform" is written only when not empty.
    Json toJson() const;

    bool operator==(const RemotePeer&) const = default;
};

}  // namespace pv
