/*
 * Converts the host's answer to a connection request to and from JSON.
 */
#include "app/protocol/answer_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json AnswerMessage::toJson() const
{
    Json j = Json::object();
    j["req"] = req;
    j["accepted"] = accepted;
    j["rights"] = sessionRightsToJson(rights);
    j["reason"] = reason ? Json(*reason) : Json(nullptr);
    // The key is written only when a key is set, so a refusal carries none.
    if (hostPubkey) j["host_pubkey"] = *hostPubkey;
    return j;
}

AnswerMessage AnswerMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    AnswerMessage m;
    m.req = r.string("req");
    m.accepted = r.boolean("accepted");
    // Unknown right names are dropped rather than rejected.
    m.rights = readSessionRights(r, "rights");
    m.reason = r.optionalString("reason");
    m.hostPubkey = r.optionalString("host_pubkey");
    return m;
}

}  // namespace pv
