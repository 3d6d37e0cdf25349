#pragma once

#include "app/protocol/signaling_message.h"

#include <string>
#include <vector>

namespace pv {

// Asks for the presence of these devices.
class PresenceSubMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "presence_sub";

    std::vector<std::string> ids;

    std::string_view type() const override { return kType; }
    Json toJson() const override;
    // Each element of "ids" is taken as text; throws FormatError when "ids" is not a list.
    static PresenceSubMessage fromJson(const Json& json);
};

}  // namespace pv
