/*
 * Converts the description of the other peer to and from JSON, as used in signaling messages.
 */
#include "app/models/remote_peer.h"

#include "app/util/json_reader.h"

namespace pv {

RemotePeer RemotePeer::fromJson(const Json& json)
{
    const JsonReader r(json);
    return RemotePeer{
        .pvId = r.string("pv_id"),
        .name = r.string("name"),
        .initials = r.string("initials"),
        .pubkey = r.string("pubkey"),
        .platform = r.string("platform"),
    };
}

Json RemotePeer::toJson() const
{
    Json j = Json::object();
    j["pv_id"] = pvId;
    j["name"] = name;
    j["initials"] = initials;
    j["pubkey"] = pubkey;
    // The key is left out when empty; since fromJson reads a missing key as "", the round trip
    // gives the same value.
    if (!platform.empty()) j["platform"] = platform;
    return j;
}

}  // namespace pv
