#pragma once

#include "app/protocol/signaling_message.h"

#include <cstdint>

namespace pv {

// The service's answer to "ping".
class PongMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "pong";

    std::int64_t ts = 0;  // the service's time stamp

    std::string_view type() const override { return kType; }
    Json toJson() const override;
    // "ts" is truncated to an integer; throws FormatError when it is not a number.
    static PongMessage fromJson(const Json& json);
};

}  // namespace pv
