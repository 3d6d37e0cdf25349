#pragma once

#include "app/protocol/signaling_message.h"

namespace pv {

// Keep-alive; the frame is the tag alone.
class PingMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "ping";

    std::string_view type() const override { return kType; }
    Json toJson() const override { return Json::object(); }
    // Throws FormatError when the value is not an object.
    static PingMessage fromJson(const Json& json);
};

}  // namespace pv
