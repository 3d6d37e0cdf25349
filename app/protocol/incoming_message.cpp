/*
 * Converts an IncomingMessage to and from its JSON keys, handing the nested sender, rights and
 * auth to their own converters. A missing "from" or "auth" object leaves the default, and a
 * missing "expires_in" keeps 60.
 */
#include "app/protocol/incoming_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json IncomingMessage::toJson() const
{
    Json j = Json::object();
    j["req"] = req;
    j["from"] = from.toJson();
    j["rights"] = sessionRightsToJson(rights);
    j["auth"] = auth.toJson();
    j["expires_in"] = expiresIn;
    return j;
}

IncomingMessage IncomingMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    IncomingMessage m;
    m.req = r.string("req");
    if (const auto from = r.object("from")) m.from = RemotePeer::fromJson(from->json());
    m.rights = readSessionRights(r, "rights");
    if (const auto auth = r.object("auth")) m.auth = ConnectAuth::fromJson(auth->json());
    m.expiresIn = r.integer("expires_in", m.expiresIn);
    return m;
}

}  // namespace pv
