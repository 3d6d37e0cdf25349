#pragma once

#include "app/models/session_right.h"
#include "app/protocol/signaling_message.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

// The host's answer to a connection request, relayed unchanged to the controller.
class AnswerMessage final : public SignalingMessage {
public:
    static constexpr std::string_view kType = "answer";

    std::string req;
    bool accepted = false;
    std::vector<SessionRight> rights;       // granted; empty on refusal
    std::optional<std::string> reason;      // refusal reason
    std::optional<std::string> hostPubkey;  // Base64 public key of the host, on acceptance

    std::string_view type() const override { return kType; }
    // "req", "accepted", "rights", "reason" (always, null when none), "host_pubkey" (only when set).
    Json toJson() const override;
    // Throws FormatError on a wrong JSON type (a non-bool "accepted", say).
    static AnswerMessage fromJson(const Json& json);
};

}  // namespace pv
