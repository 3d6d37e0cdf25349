#pragma once

#include "app/models/remote_peer.h"
#include "app/models/session_right.h"
#include "app/protocol/connect_auth.h"
#include "app/protocol/signaling_message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pv {

// A controller's connection request as the service delivers it to the host.
class IncomingMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "incoming";

    std::string req;
    RemotePeer from;  // the requesting controller
    std::vector<SessionRight> rights;
    ConnectAuth auth;
    std::int64_t expiresIn = 60;  // seconds the host has to answer

    std::string_view type() const override { return kType; }
    // "req", "from", "rights", "auth", "expires_in".
    Json toJson() const override;
    // "expires_in" is truncated to an integer (60 when absent); unknown right names are dropped;
    // throws FormatError on a wrong JSON type.
    static IncomingMessage fromJson(const Json& json);
};

}  // namespace pv
