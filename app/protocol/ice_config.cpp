/*
 * Creates, reads and writes the ICE server list, copying each server object as it is without
 * checking its keys.
 */
#include "app/protocol/ice_config.h"

#include "app/util/json_reader.h"

#include <string>

namespace pv {

IceConfig IceConfig::defaultFor(std::string_view stunHost)
{
    Json server = Json::object();
    // For example, defaultFor("h") gives one server {"urls": ["stun:h:19302"]}.
    server["urls"] = Json::array({"stun:" + std::string(stunHost) + ":19302"});
    return IceConfig{.iceServers = {std::move(server)}};
}

IceConfig IceConfig::fromJson(const Json& json)
{
    const JsonReader r(json);
    IceConfig c;
    // Without an "iceServers" list, the result stays empty.
    if (const Json* list = r.array("iceServers")) c.iceServers.assign(list->begin(), list->end());
    return c;
}

Json IceConfig::toJson() const
{
    Json j = Json::object();
    j["iceServers"] = Json(iceServers);
    return j;
}

}  // namespace pv
