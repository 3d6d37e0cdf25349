/*
 * Converts one device's presence to and from JSON. "last_seen" goes through the wire-date helpers,
 * so it is written in UTC and read back into local time.
 */
#include "app/protocol/presence_item.h"

#include "app/protocol/wire_date.h"
#include "app/util/json_reader.h"

namespace pv {

PresenceItem PresenceItem::fromJson(const Json& json)
{
    const JsonReader r(json);
    return PresenceItem{
        .pvId = r.string("pv_id"), .online = r.boolean("online"), .lastSeen = readWireDate(r, "last_seen")};
}

Json PresenceItem::toJson() const
{
    Json j = Json::object();
    j["pv_id"] = pvId;
    j["online"] = online;
    j["last_seen"] = wireDate(lastSeen);
    return j;
}

}  // namespace pv
