/*
 * Converts a presence subscription to and from its list of device IDs under "ids", keeping the
 * element order.
 */
#include "app/protocol/presence_sub_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json PresenceSubMessage::toJson() const
{
    Json j = Json::object();
    j["ids"] = ids;
    return j;
}

PresenceSubMessage PresenceSubMessage::fromJson(const Json& json)
{
    PresenceSubMessage m;
    m.ids = JsonReader(json).stringList("ids");
    return m;
}

}  // namespace pv
