#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// One entry of a folder listing on the other side of a session (also its JSON form).
struct RemoteFileEntry {
    std::string name{};
    bool dir = false;
    std::int64_t size = 0;  // bytes
    std::optional<DateTime> mtime{};

    // Defaults for missing keys: "", false, 0, null. "mtime" is read leniently: anything that is not
    // a parsable ISO-8601 text gives no time. Other keys of the wrong JSON type throw FormatError.
    static RemoteFileEntry fromJson(const Json& json);
    // "name", "dir", "size", "mtime" (UTC with "Z", or null).
    Json toJson() const;

    bool operator==(const RemoteFileEntry&) const = default;
};

}  // namespace pv
