/*
 * Converts the service's registration answer to and from JSON. "expires_at" is UTC on the wire and
 * local time in memory, and the ICE settings are handed to IceConfig.
 */
#include "app/protocol/registered_message.h"

#include "app/protocol/wire_date.h"
#include "app/util/json_reader.h"

namespace pv {

Json RegisteredMessage::toJson() const
{
    Json j = Json::object();
    j["pv_id"] = pvId;
    j["device_token"] = deviceToken;
    j["expires_at"] = wireDate(expiresAt);
    j["ice"] = ice.toJson();
    j["linked"] = linked;
    j["trusted"] = trusted;
    j["trusted_reason"] = trustedReason;
    return j;
}

RegisteredMessage RegisteredMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    RegisteredMessage m;
    m.pvId = r.string("pv_id");
    m.deviceToken = r.string("device_token");
    m.expiresAt = readWireDate(r, "expires_at");
    if (const auto ice = r.object("ice")) m.ice = IceConfig::fromJson(ice->json());
    // isTrue, unlike boolean, never throws: a missing key or any value other than JSON true reads
    // as false.
    m.linked = r.isTrue("linked");
    m.trusted = r.isTrue("trusted");
    m.trustedReason = r.string("trusted_reason");
    return m;
}

}  // namespace pv
