/*
 * Converts a controller's connection request to and from JSON, nesting the sender and the proof as
 * objects.
 */
#include "app/protocol/connect_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json ConnectMessage::toJson() const
{
    Json j = Json::object();
    j["req"] = req;
    j["host_id"] = hostId;
    j["from"] = from.toJson();
    j["rights"] = sessionRightsToJson(rights);
    j["auth"] = auth.toJson();
    return j;
}

ConnectMessage ConnectMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    ConnectMessage m;
    m.req = r.string("req");
    m.hostId = r.string("host_id");
    // "from" and "auth" are decoded only when the reader yields them; otherwise the sender stays
    // empty and the proof keeps its "session" default.
    if (const auto from = r.object("from")) m.from = RemotePeer::fromJson(from->json());
    // Unknown right names are dropped rather than rejected.
    m.rights = readSessionRights(r, "rights");
    if (const auto auth = r.object("auth")) m.auth = ConnectAuth::fromJson(auth->json());
    return m;
}

}  // namespace pv
