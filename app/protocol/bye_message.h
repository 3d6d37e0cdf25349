#pragma once

#include "app/protocol/signaling_message.h"

#include <string>

namespace pv {

// The end of a session, relayed to the other peer.
class ByeMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "bye";

    std::string req;
    std::string to;                  // device ID of the other peer
    std::string reason = "network";  // an end reason, e.g. "ended_by_host"

    std::string_view type() const override { return kType; }
    // "req", "to", "reason".
    Json toJson() const override;
    // A missing reason reads as "network"; throws FormatError on a wrong JSON type.
    static ByeMessage fromJson(const Json& json);
};

}  // namespace pv
