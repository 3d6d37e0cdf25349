/*
 * Converts a pong to and from JSON, carrying only the service's time stamp under "ts".
 */
#include "app/protocol/pong_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json PongMessage::toJson() const
{
    Json j = Json::object();
    j["ts"] = ts;
    return j;
}

PongMessage PongMessage::fromJson(const Json& json)
{
    PongMessage m;
    m.ts = JsonReader(json).integer("ts");
    return m;
}

}  // namespace pv
