#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

// An address-book entry. online and lastSeen come from presence and are never stored.
struct Contact {
    std::string id{};  // server id, or a local random UUID given on first save
    std::string pvId{};
    std::string name{};
    std::vector<std::string> tags{};
    bool trusted = false;
    bool online = false;
    std::optional<DateTime> lastSeen{};
    std::optional<DateTime> lastConnected{};  // start of the last finished session with this device
    std::optional<std::string> platform{};

    // Replacements for copyWith; an empty optional keeps the field (so a date cannot be cleared).
    struct Changes {
        std::optional<std::string> id{};
        std::optional<bool> online{};
        std::optional<DateTime> lastSeen{};
        std::optional<DateTime> lastConnected{};
    };
    Contact copyWith(const Changes& c) const;

    // One or two upper-case letters for an avatar, "?" when the name holds none.
    std::string initials() const;

    // Throws FormatError on a wrong JSON type. "id" accepts any JSON value (as its text); dates
    // come back in local time.
    static Contact fromJson(const Json& json);
    // "id", "pv_id", "name", "tags", "trusted", "last_connected" (local time without a zone, or
    // null), "platform" (or null).
    Json toJson() const;

    bool operator==(const Contact&) const = default;
};

}  // namespace pv
