#pragma once

#include "app/models/session_direction.h"
#include "app/models/transport.h"
#include "app/util/date_time.h"
#include "app/util/json.h"

#include <cstdint>
#include <string>

namespace pv {

// One finished session in the history.
struct SessionRecord {
    std::string id{};  // random UUID
    std::string remotePvId{};
    std::string remoteName{};  // the other side's display name at the time
    SessionDirection direction = SessionDirection::outgoing;
    DateTime startedAt{};
    std::int64_t durationS = 0;  // whole seconds
    Transport transport = Transport::unknown;

    // Throws FormatError on a wrong JSON type. A missing or unparsable start time reads as now;
    // the start time comes back in local time.
    static SessionRecord fromJson(const Json& json);
    // The start time is written in UTC with "Z".
    Json toJson() const;

    bool operator==(const SessionRecord&) const = default;
};

}  // namespace pv
