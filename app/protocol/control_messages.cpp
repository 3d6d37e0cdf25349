/*
 * Encodes and decodes each control-channel message as a JSON object, grouped by direction:
 * controller to host, both ways, and host to controller. Every toJson starts from tagged(), which
 * writes "t" before the fields. Every fromJson reads through a JsonReader, with local helpers for
 * the stricter cases: strictStrings rejects a non-string element, while required and
 * requiredString throw when a key is absent. Binary images are written as Base64 text and decoded
 * on reading, except in screenshot parts, whose text is passed through as it is. Which fromJson
 * runs is chosen from the tag by decodeControlMessage.
 */
#include "app/protocol/control_messages.h"

#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <initializer_list>
#include <utility>

namespace pv {
namespace {

// "t" first, then the keys in the order given.
Json tagged(std::string_view tag, std::initializer_list<std::pair<const char*, Json>> keys = {})
{
    // Starting from an empty object means a message without keys still encodes as an object
    // holding only "t".
    Json j = Json::object();
    j["t"] = std::string(tag);
    // Keys are set in list order after "t"; a key repeated in the list ends with its last value.
    for (const auto& [key, value] : keys) j[key] = value;
    return j;
}

// A list whose elements must all be strings; missing gives an empty list.
std::vector<std::string> strictStrings(const JsonReader& r, std::string_view key)
{
    std::vector<std::string> out;
    // An absent key gives no list and so an empty result.
    if (const Json* list = r.array(key)) {
        for (const Json& e : *list) {
            // ["Shift", 3] fails the whole message instead of dropping 3, unlike
            // readSessionRights, which takes every element as text.
            if (!e.is_string()) throw FormatError("\"" + std::string(key) + "\": expected a list of strings");
            out.push_back(e.get<std::string>());
        }
    }
    return out;
}

std::int64_t required(const JsonReader& r, std::string_view key)
{
    // A present zero is kept: "w": 0 decodes, while a missing "w" throws.
    const auto v = r.optionalInteger(key);
    if (!v) throw FormatError("\"" + std::string(key) + "\" missing");
    return *v;
}

std::string requiredString(const JsonReader& r, std::string_view key)
{
    auto v = r.optionalString(key);
    if (!v) throw FormatError("\"" + std::string(key) + "\" missing");
    // The value is moved out of the optional, which avoids a copy of Base64 text that may be long.
    return std::move(*v);
}

Json orNull(const std::optional<std::string>& value)
{
    // No value becomes JSON null, so the key is still present on the wire.
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// ---- controller → host -------------------------------------------------------------------------

Json ControlHello::toJson() const
{
    return tagged(tag);
}
ControlHello ControlHello::fromJson(const Json& json)
{
    (void)JsonReader(json);
    // The reader is built and dropped only for whatever its construction checks; this message
    // carries no keys.
    return {};
}

Json ControlMouseMove::toJson() const
{
    return tagged(tag, {{"x", x}, {"y", y}});
}
ControlMouseMove ControlMouseMove::fromJson(const Json& json)
{
    const JsonReader r(json);
    // Coordinates are read as numbers, so fractional values are kept.
    return {.x = r.number("x"), .y = r.number("y")};
}

Json ControlMouseButton::toJson() const
{
    // tag() picks the press or release tag from down, which is the only place the flag travels.
    return tagged(tag(), {{"x", x}, {"y", y}, {"button", button}});
}
ControlMouseButton ControlMouseButton::fromJson(const Json& json, bool down)
{
    const JsonReader r(json);
    // down comes from the table row that matched the tag, not from the JSON.
    return {.down = down, .x = r.number("x"), .y = r.number("y"), .button = r.string("button")};
}

Json ControlWheel::toJson() const
{
    return tagged(tag, {{"x", x}, {"y", y}, {"dx", dx}, {"dy", dy}});
}
ControlWheel ControlWheel::fromJson(const Json& json)
{
    const JsonReader r(json);
    return {.x = r.number("x"), .y = r.number("y"), .dx = r.number("dx"), .dy = r.number("dy")};
}

Json ControlKey::toJson() const
{
    // "text" is always written, as null when the key gives no text.
    return tagged(tag(), {{"code", code}, {"text", orNull(text)}, {"mods", mods}});
}
ControlKey ControlKey::fromJson(const Json& json, bool down)
{
    const JsonReader r(json);
    // A non-string element in "mods" throws instead of being skipped.
    return {
        .down = down, .code = r.integer("code"), .text = r.optionalString("text"), .mods = strictStrings(r, "mods")};
}

Json ControlKeyCombo::toJson() const
{
    return tagged(tag, {{"name", name}});
}
ControlKeyCombo ControlKeyCombo::fromJson(const Json& json)
{
    return {.name = JsonReader(json).string("name")};
}

Json ControlBlockInput::toJson() const
{
    return tagged(tag, {{"on", on}});
}
ControlBlockInput ControlBlockInput::fromJson(const Json& json)
{
    return {.on = JsonReader(json).boolean("on")};
}

Json ControlSelectScreen::toJson() const
{
    return tagged(tag, {{"index", index}});
}
ControlSelectScreen ControlSelectScreen::fromJson(const Json& json)
{
    return {.index = JsonReader(json).integer("index")};
}

Json ControlQuality::toJson() const
{
    return tagged(tag, {{"mode", mode}});
}
ControlQuality ControlQuality::fromJson(const Json& json)
{
    return {.mode = JsonReader(json).string("mode")};
}

Json ControlPrivacy::toJson() const
{
    return tagged(tag, {{"on", on}});
}
ControlPrivacy ControlPrivacy::fromJson(const Json& json)
{
    return {.on = JsonReader(json).boolean("on")};
}

Json ControlScreenshotRequest::toJson() const
{
    return tagged(tag);
}
ControlScreenshotRequest ControlScreenshotRequest::fromJson(const Json& json)
{
    (void)JsonReader(json);
    // As with ControlHello, the reader is only constructed; there are no keys.
    return {};
}

Json ControlRecord::toJson() const
{
    return tagged(tag, {{"on", on}});
}
ControlRecord ControlRecord::fromJson(const Json& json)
{
    return {.on = JsonReader(json).boolean("on")};
}

Json ControlLinkRequest::toJson() const
{
    return tagged(tag);
}
ControlLinkRequest ControlLinkRequest::fromJson(const Json& json)
{
    (void)JsonReader(json);
    // No keys to read; the reader is only constructed.
    return {};
}

Json ControlLinked::toJson() const
{
    return tagged(tag);
}
ControlLinked ControlLinked::fromJson(const Json& json)
{
    (void)JsonReader(json);
    // No keys to read; the reader is only constructed.
    return {};
}

// ---- both ways -----------------------------------------------------------------------------------

Json ControlChat::toJson() const
{
    Json j = tagged(tag, {{"text", text}});
    // The timestamp is written only when set, and reading it back gives none when it is missing,
    // so its absence survives a round trip.
    if (ts) j["ts"] = *ts;
    return j;
}
ControlChat ControlChat::fromJson(const Json& json)
{
    const JsonReader r(json);
    return {.text = r.string("text"), .ts = r.optionalInteger("ts")};
}

Json ControlClipboard::toJson() const
{
    Json j = tagged(tag);
    // The MIME type is optional on the wire, but "data" is always written.
    if (mime) j["mime"] = *mime;
    j["data"] = data;
    return j;
}
ControlClipboard ControlClipboard::fromJson(const Json& json)
{
    const JsonReader r(json);
    return {.mime = r.optionalString("mime"), .data = r.string("data")};
}

Json ControlEnd::toJson() const
{
    return tagged(tag, {{"reason", reason}});
}
ControlEnd ControlEnd::fromJson(const Json& json)
{
    return {.reason = JsonReader(json).string("reason")};
}

// ---- host → controller -------------------------------------------------------------------------

Json ControlHostInfo::toJson() const
{
    return tagged(tag, {{"platform", platform}});
}
ControlHostInfo ControlHostInfo::fromJson(const Json& json)
{
    return {.platform = JsonReader(json).string("platform")};
}

Json ControlScreens::toJson() const
{
    Json list = Json::array();
    // Each screen goes through ScreenInfo::toJson, so capture source IDs are never sent.
    for (const ScreenInfo& screen : items) list.push_back(screen.toJson());
    return tagged(tag, {{"items", std::move(list)}});
}
ControlScreens ControlScreens::fromJson(const Json& json)
{
    const JsonReader r(json);
    ControlScreens m;
    if (const Json* list = r.array("items")) {
        // Each element is decoded by ScreenInfo::fromJson, so a wrong type in any screen fails the
        // whole message, and every sourceId starts empty.
        for (const Json& item : *list) m.items.push_back(ScreenInfo::fromJson(item));
    }
    return m;
}

Json ControlRights::toJson() const
{
    return tagged(tag, {{"rights", sessionRightsToJson(rights)}});
}
ControlRights ControlRights::fromJson(const Json& json)
{
    // Unknown right names are dropped, so a newer peer's rights do not fail the message.
    return {.rights = readSessionRights(JsonReader(json), "rights")};
}

Json ControlCursor::toJson() const
{
    Json j = tagged(tag);
    // The cursor id is written only when set.
    if (id) j["id"] = *id;
    j["w"] = w;
    j["h"] = h;
    j["hx"] = hx;
    j["hy"] = hy;
    j["sw"] = sw;
    // The image bytes travel as Base64 text.
    j["png"] = base64::encode(png);
    return j;
}
ControlCursor ControlCursor::fromJson(const Json& json)
{
    const JsonReader r(json);
    // Size, hotspot and image are required; a missing "sw" takes the reader's default instead of
    // throwing.
    return {.id = r.optionalInteger("id"),
            .w = required(r, "w"),
            .h = required(r, "h"),
            .hx = required(r, "hx"),
            .hy = required(r, "hy"),
            .sw = r.integer("sw"),
            .png = base64::decode(requiredString(r, "png"))};
}

Json ControlScreenshotData::toJson() const
{
    Json j = tagged(tag);
    // With no image, the key is left out entirely, and reading that back gives no image again.
    if (png) j["png"] = base64::encode(*png);
    return j;
}
ControlScreenshotData ControlScreenshotData::fromJson(const Json& json)
{
    const JsonReader r(json);
    ControlScreenshotData m;
    if (const auto png = r.optionalString("png")) m.png = base64::decode(*png);
    return m;
}

Json ControlScreenshotPart::toJson() const
{
    // png is already text here; it is written as given, without Base64 encoding in this function.
    return tagged(tag, {{"id", id}, {"seq", seq}, {"last", last}, {"png", png}});
}
ControlScreenshotPart ControlScreenshotPart::fromJson(const Json& json)
{
    const JsonReader r(json);
    // id, seq and png must be present; a missing "last" takes the reader's default.
    return {
        .id = required(r, "id"), .seq = required(r, "seq"), .last = r.boolean("last"), .png = requiredString(r, "png")};
}

Json ControlLinkToken::toJson() const
{
    // "device_token" is always written, as null when there is none, next to "refused".
    return tagged(tag, {{"device_token", orNull(deviceToken)}, {"refused", refused}});
}
ControlLinkToken ControlLinkToken::fromJson(const Json& json)
{
    const JsonReader r(json);
    return {.deviceToken = r.optionalString("device_token"), .refused = r.boolean("refused")};
}

}  // namespace pv
