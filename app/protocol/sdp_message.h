#pragma once

#include "app/protocol/signaling_message.h"

#include <string>

namespace pv {

// A session description relayed between the two peers of a session.
class SdpMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "sdp";

    struct Description {
        std::string type{};  // "offer" or "answer"
        std::string sdp{};

        bool operator==(const Description&) const = default;
    };

    std::string req;
    std::string to;  // device ID of the other peer
    Description desc;

    std::string_view type() const override { return kType; }
    // "req", "to", "desc" {"type", "sdp"}.
    Json toJson() const override;
    // Throws FormatError on a wrong JSON type.
    static SdpMessage fromJson(const Json& json);
};

}  // namespace pv
