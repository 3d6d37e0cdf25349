#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv::server {

// One account of the account service. Times are milliseconds since the Unix epoch.
struct AccountRecord {
    std::string id;                           // random UUID
    std::optional<std::string> email;         // lower case; none for an external sign-in without e-mail
    std::optional<std::string> passwordHash;  // Argon2id encoded; none when only external sign-in is used
    std::string displayName;
    std::string locale = "fr";
    bool totpEnabled = false;
    std::optional<std::string> totpSecret;   // sealed with the data key; set once two-factor is enabled
    std::optional<std::string> totpPending;  // sealed; set up but not confirmed yet
    std::int64_t totpLastStep = 0;           // the time step of the last code accepted
    std::vector<std::string> allowList;
    std::vector<std::string> blockList;
    std::int64_t createdAt = 0;

    bool operator==(const AccountRecord&) const = default;
};

}  // namespace pv::server
