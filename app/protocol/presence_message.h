#pragma once

#include "app/protocol/presence_item.h"
#include "app/protocol/signaling_message.h"

#include <vector>

namespace pv {

// Presence of subscribed devices.
class PresenceMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "presence";

    std::vector<PresenceItem> items;

    std::string_view type() const override { return kType; }
    Json toJson() const override;
    // Throws FormatError when "items" is not a list of objects or an item has a wrong JSON type.
    static PresenceMessage fromJson(const Json& json);
};

}  // namespace pv
