#pragma once

#include "app/util/date_time.h"
#include "app/util/json.h"

#include <string>

namespace pv {

// One line of the local connection log ("request", "accepted", "refused", "ended", ...).
struct ConnectionLogEntry {
    DateTime at{};
    std::string event{};
    std::string remote{};  // the other side's device ID
    std::string detail{};

    // Throws FormatError on a wrong JSON type; a missing or unparsable "at" reads as now.
    static ConnectionLogEntry fromJson(const Json& json);
    // "at" is written as local time without a zone.
    Json toJson() const;

    bool operator==(const ConnectionLogEntry&) const = default;
};

}  // namespace pv
