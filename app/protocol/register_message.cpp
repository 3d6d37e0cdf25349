/*
 * Converts the registration message to and from JSON, nesting the device description under
 * "device". When reading, the optional keys pass the current member as fallback, so a missing key
 * keeps the default shown in the class.
 */
#include "app/protocol/register_message.h"

#include "app/util/json_reader.h"

namespace pv {

RegisterMessage RegisterMessage::copyWith(std::optional<std::string> newDeviceToken) const
{
    RegisterMessage m = *this;
    // An empty optional leaves the copied token as it was, so this method cannot clear a token.
    if (newDeviceToken) m.deviceToken = std::move(newDeviceToken);
    return m;
}

Json RegisterMessage::toJson() const
{
    Json d = Json::object();
    d["name"] = device.name;
    d["platform"] = device.platform;
    d["os_version"] = device.osVersion;
    d["app_version"] = device.appVersion;

    Json j = Json::object();
    j["pubkey"] = pubkey;
    // A missing token is written as an explicit null, not left out.
    j["device_token"] = deviceToken ? Json(*deviceToken) : Json(nullptr);
    j["device"] = std::move(d);
    j["accepts_incoming"] = acceptsIncoming;
    if (!hardwareId.empty()) j["hardware_id"] = hardwareId;
    j["trusted"] = trusted;
    return j;
}

RegisterMessage RegisterMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    RegisterMessage m;
    m.pubkey = r.string("pubkey");
    m.deviceToken = r.optionalString("device_token");
    if (const auto d = r.object("device")) {
        m.device = Device{
            .name = d->string("name"),
            .platform = d->string("platform"),
            .osVersion = d->string("os_version"),
            .appVersion = d->string("app_version"),
        };
    }
    m.acceptsIncoming = r.boolean("accepts_incoming", m.acceptsIncoming);
    // A missing "hardware_id" reads back as empty, which is the same state in which toJson leaves
    // the key out.
    m.hardwareId = r.string("hardware_id");
    m.trusted = r.boolean("trusted", m.trusted);
    return m;
}

}  // namespace pv
