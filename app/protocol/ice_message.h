#pragma once

#include "app/protocol/signaling_message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// An ICE candidate relayed between the two peers of a session.
class IceMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "ice";

    struct Candidate {
        std::string candidate{};
        std::optional<std::string> sdpMid{};
        std::optional<std::int64_t> sdpMLineIndex{};

        bool operator==(const Candidate&) const = default;
    };

    std::string req;
    std::string to;  // device ID of the other peer
    Candidate cand;

    std::string_view type() const override { return kType; }
    // "req", "to", "cand" {"candidate", "sdpMid" (or null), "sdpMLineIndex" (or null)}.
    Json toJson() const override;
    // "sdpMLineIndex" is truncated to an integer; throws FormatError on a wrong JSON type.
    static IceMessage fromJson(const Json& json);
};

}  // namespace pv
