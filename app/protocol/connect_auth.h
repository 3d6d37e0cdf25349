#pragma once

#include "app/util/json.h"

#include <string>

namespace pv {

// How a controller proves it may connect: a session-password proof, or the trust between two
// devices of one account.
struct ConnectAuth {
    std::string kind = "session";  // "session" or "trusted"
    std::string nonce{};           // Base64 of the controller's 16 random bytes
    std::string proof{};           // Base64 of the 32-byte proof; empty for "trusted"

    // Missing keys keep the defaults; throws FormatError on a wrong JSON type.
    static ConnectAuth fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ConnectAuth&) const = default;
};

}  // namespace pv
