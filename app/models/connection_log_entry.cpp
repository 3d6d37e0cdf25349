/*
 * Converts one connection log entry to and from JSON. The time is written as local ISO-8601 text
 * without a zone, and it is turned back into local time on reading.
 */
#include "app/models/connection_log_entry.h"

#include "app/util/json_reader.h"

namespace pv {

ConnectionLogEntry ConnectionLogEntry::fromJson(const Json& json)
{
    const JsonReader r(json);
    ConnectionLogEntry e;
    const auto at = r.date("at");
    // A missing or unparsable time becomes the moment of reading, so the entry still sorts among
    // the others.
    e.at = at ? at->toLocal() : DateTime::now();
    e.event = r.string("event");
    e.remote = r.string("remote");
    e.detail = r.string("detail");
    return e;
}

Json ConnectionLogEntry::toJson() const
{
    Json j = Json::object();
    j["at"] = at.toLocal().toIso8601();
    j["event"] = event;
    j["remote"] = remote;
    j["detail"] = detail;
    return j;
}

}  // namespace pv
