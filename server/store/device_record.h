#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pv::server {

// One device known to the service. Times are milliseconds since the Unix epoch.
struct DeviceRecord {
    std::string pvId;
    std::string tokenHash;   // lower-case hex SHA-256 of the device token; the token itself is never kept
    std::string pubkey;      // Base64 of the 32-byte X25519 key last registered
    std::string hardwareId;  // "" when the device sent none
    std::string name;
    std::string platform;
    std::string osVersion;
    std::string appVersion;
    bool acceptsIncoming = true;
    bool trustedOptIn = false;             // the device's opt-in to trust devices of its account
    std::optional<std::string> accountId;  // set once the device is linked to an account
    std::string fingerprint;               // the installation's fingerprint given when linked ("" for a remote link)
    std::optional<std::int64_t> linkedAt;
    std::int64_t createdAt = 0;
    std::int64_t lastSeen = 0;

    bool operator==(const DeviceRecord&) const = default;
};

}  // namespace pv::server
