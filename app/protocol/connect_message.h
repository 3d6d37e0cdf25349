#pragma once

#include "app/models/remote_peer.h"
#include "app/models/session_right.h"
#include "app/protocol/connect_auth.h"
#include "app/protocol/signaling_message.h"

#include <string>
#include <vector>

namespace pv {

// A controller's connection request to a host.
class ConnectMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "connect";

    std::string req;     // request ID, a random UUID new for every outgoing session
    std::string hostId;  // normalised nine-digit device ID of the target
    RemotePeer from;     // the sender
    std::vector<SessionRight> rights;
    ConnectAuth auth;

    std::string_view type() const override { return kType; }
    // "req", "host_id", "from", "rights", "auth".
    Json toJson() const override;
    // Missing keys keep the defaults; unknown right names are dropped; throws FormatError on a
    // wrong JSON type.
    static ConnectMessage fromJson(const Json& json);
};

}  // namespace pv
