#pragma once

#include "app/protocol/signaling_message.h"

#include <optional>
#include <string>

namespace pv {

// Sent on every (re)connection: announces the device and asks for its ID and token.
class RegisterMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "register";

    struct Device {
        std::string name{};
        std::string platform{};
        std::string osVersion{};
        std::string appVersion{};

        bool operator==(const Device&) const = default;
    };

    std::string pubkey;                      // Base64 public key
    std::optional<std::string> deviceToken;  // the token last issued; none before the first registration
    Device device;
    bool acceptsIncoming = true;
    std::string hardwareId;  // sent only when not empty
    bool trusted = false;    // the user's opt-in to trust devices of the same account

    // A copy with only the device token replaced; no value keeps the old token.
    RegisterMessage copyWith(std::optional<std::string> newDeviceToken) const;

    std::string_view type() const override { return kType; }
    // "pubkey", "device_token" (or null), "device", "accepts_incoming", "hardware_id" (when set),
    // "trusted".
    Json toJson() const override;
    // Missing keys keep the defaults above; throws FormatError on a wrong JSON type.
    static RegisterMessage fromJson(const Json& json);
};

}  // namespace pv
