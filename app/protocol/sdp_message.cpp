/*
 * Converts an SDP relay message to and from JSON, nesting the description's type and text under
 * "desc". A missing "desc" leaves an empty description.
 */
#include "app/protocol/sdp_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json SdpMessage::toJson() const
{
    Json d = Json::object();
    d["type"] = desc.type;
    d["sdp"] = desc.sdp;

    Json j = Json::object();
    j["req"] = req;
    j["to"] = to;
    j["desc"] = std::move(d);
    return j;
}

SdpMessage SdpMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    SdpMessage m;
    m.req = r.string("req");
    m.to = r.string("to");
    if (const auto d = r.object("desc")) m.desc = Description{.type = d->string("type"), .sdp = d->string("sdp")};
    return m;
}

}  // namespace pv
