#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <optional>
#include <string>

namespace pv {

// The presence of one subscribed device.
struct PresenceItem {
    std::string pvId{};
    bool online = false;
    std::optional<DateTime> lastSeen{};  // local time; none when absent or unparsable

    // Throws FormatError on a wrong JSON type.
    static PresenceItem fromJson(const Json& json);
    // "last_seen" in UTC with "Z", or null.
    Json toJson() const;

    bool operator==(const PresenceItem&) const = default;
};

}  // namespace pv
