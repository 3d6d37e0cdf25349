/*
 * Converts the end-of-session message to and from JSON.
 */
#include "app/protocol/bye_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json ByeMessage::toJson() const
{
    Json j = Json::object();
    j["req"] = req;
    j["to"] = to;
    j["reason"] = reason;
    return j;
}

ByeMessage ByeMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    ByeMessage m;
    m.req = r.string("req");
    m.to = r.string("to");
    // The member's default is passed as the fallback, so a missing reason stays "network".
    m.reason = r.string("reason", m.reason);
    return m;
}

}  // namespace pv
