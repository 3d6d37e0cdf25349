/*
 * Maps an ICE candidate message to and from JSON. Absent optional candidate fields are written as
 * null, and fromJson() reads them back through the reader's optional getters.
 */
#include "app/protocol/ice_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json IceMessage::toJson() const
{
    Json c = Json::object();
    c["candidate"] = cand.candidate;
    c["sdpMid"] = cand.sdpMid ? Json(*cand.sdpMid) : Json(nullptr);
    c["sdpMLineIndex"] = cand.sdpMLineIndex ? Json(*cand.sdpMLineIndex) : Json(nullptr);

    Json j = Json::object();
    j["req"] = req;
    j["to"] = to;
    j["cand"] = std::move(c);
    return j;
}

IceMessage IceMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    IceMessage m;
    m.req = r.string("req");
    m.to = r.string("to");
    // Without a "cand" object, the candidate stays default-constructed instead of causing a throw.
    if (const auto c = r.object("cand")) {
        m.cand = Candidate{
            .candidate = c->string("candidate"),
            .sdpMid = c->optionalString("sdpMid"),
            .sdpMLineIndex = c->optionalInteger("sdpMLineIndex"),
        };
    }
    return m;
}

}  // namespace pv
