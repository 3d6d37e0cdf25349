/*
 * Converts how a controller proves it may connect to and from JSON.
 */
#include "app/protocol/connect_auth.h"

#include "app/util/json_reader.h"

namespace pv {

ConnectAuth ConnectAuth::fromJson(const Json& json)
{
    const JsonReader r(json);
    // A missing kind reads as "session".
    return ConnectAuth{.kind = r.string("kind", "session"), .nonce = r.string("nonce"), .proof = r.string("proof")};
}

Json ConnectAuth::toJson() const
{
    Json j = Json::object();
    j["kind"] = kind;
    j["nonce"] = nonce;
    j["proof"] = proof;
    return j;
}

}  // namespace pv
