/*
 * Converts a history entry to and from JSON, mapping the direction to "in"/"out" and the transport
 * to its name.
 */
#include "app/models/session_record.h"

#include "app/util/json_reader.h"

namespace pv {

SessionRecord SessionRecord::fromJson(const Json& json)
{
    const JsonReader r(json);
    SessionRecord s;
    s.id = r.text("id");
    s.remotePvId = r.string("remote_pv_id");
    s.remoteName = r.string("remote_name");
    // Every value other than "in", including a missing key, reads as outgoing.
    s.direction = r.string("direction") == "in" ? SessionDirection::incoming : SessionDirection::outgoing;
    const auto started = r.date("started_at");
    s.startedAt = started ? started->toLocal() : DateTime::now();
    s.durationS = r.integer("duration_s");
    // A missing key reads as "unknown", and transportFromName turns any name it does not recognise
    // into Transport::unknown as well.
    s.transport = transportFromName(r.string("transport", "unknown"));
    return s;
}

Json SessionRecord::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["remote_pv_id"] = remotePvId;
    j["remote_name"] = remoteName;
    j["direction"] = direction == SessionDirection::incoming ? "in" : "out";
    // The start is written in UTC but read back in local time, so the zone of the value changes on
    // a round trip.
    j["started_at"] = startedAt.toUtc().toIso8601();
    j["duration_s"] = durationS;
    j["transport"] = transportName(transport);
    return j;
}

}  // namespace pv
