#pragma once

#include "app/protocol/ice_config.h"
#include "app/protocol/signaling_message.h"
#include "app/util/date_time.h"

#include <optional>
#include <string>

namespace pv {

// The service's answer to "register": the device's ID and token and the ICE servers to use.
class RegisteredMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "registered";

    std::string pvId;  // the device ID assigned or confirmed
    std::string deviceToken;
    std::optional<DateTime> expiresAt;  // local time
    IceConfig ice;
    bool linked = false;        // the device belongs to an account
    bool trusted = false;       // devices of the account may connect without a password
    std::string trustedReason;  // why the device is not trusted

    std::string_view type() const override { return kType; }
    // "pv_id", "device_token", "expires_at" (UTC with "Z", or null), "ice", "linked", "trusted",
    // "trusted_reason".
    Json toJson() const override;
    // "linked" and "trusted" are true only when exactly JSON true; throws FormatError on a wrong
    // JSON type elsewhere.
    static RegisteredMessage fromJson(const Json& json);
};

}  // namespace pv
