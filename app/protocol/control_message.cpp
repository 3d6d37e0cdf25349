/*
 * Converts control-channel messages to and from the wire by their "t" tag. Encoding visits the
 * held struct and calls its toJson. Decoding looks the tag up in a table that is built once, on
 * first use, and calls the matching fromJson. Mouse buttons and keys share one struct for press
 * and release, so each takes two table rows, and their tag comes from a member function instead of
 * a constant.
 */
#include "app/protocol/control_message.h"

#include "app/util/json_reader.h"

#include <functional>
#include <map>
#include <string>

namespace pv {
namespace {

using Decoder = std::function<ControlMessage(const Json&)>;

template <typename T>
std::pair<const std::string_view, Decoder> entry()
{
    // The lambda returns the struct as a ControlMessage, so every row of the table has the same
    // Decoder type.
    return {T::tag, [](const Json& json) -> ControlMessage { return T::fromJson(json); }};
}

const std::map<std::string_view, Decoder, std::less<>>& decoders()
{
    // The std::map initializer-list constructor keeps only the first row for a given key, so a
    // repeated tag would hide a later decoder. The down and up rows pass the flag that the JSON
    // does not carry.
    static const std::map<std::string_view, Decoder, std::less<>> table = {
        entry<ControlHello>(),
        entry<ControlMouseMove>(),
        {ControlMouseButton::downTag,
         [](const Json& j) -> ControlMessage { return ControlMouseButton::fromJson(j, true); }},
        {ControlMouseButton::upTag,
         [](const Json& j) -> ControlMessage { return ControlMouseButton::fromJson(j, false); }},
        entry<ControlWheel>(),
        {ControlKey::downTag, [](const Json& j) -> ControlMessage { return ControlKey::fromJson(j, true); }},
        {ControlKey::upTag, [](const Json& j) -> ControlMessage { return ControlKey::fromJson(j, false); }},
        entry<ControlKeyCombo>(),
        entry<ControlBlockInput>(),
        entry<ControlSelectScreen>(),
        entry<ControlQuality>(),
        entry<ControlPrivacy>(),
        entry<ControlScreenshotRequest>(),
        entry<ControlRecord>(),
        entry<ControlLinkRequest>(),
        entry<ControlLinked>(),
        entry<ControlChat>(),
        entry<ControlClipboard>(),
        entry<ControlEnd>(),
        entry<ControlHostInfo>(),
        entry<ControlScreens>(),
        entry<ControlRights>(),
        entry<ControlCursor>(),
        entry<ControlScreenshotData>(),
        entry<ControlScreenshotPart>(),
        entry<ControlLinkToken>(),
    };
    return table;
}

}  // namespace

std::string_view controlTag(const ControlMessage& message)
{
    return std::visit(
        [](const auto& m) -> std::string_view {
            // Mouse buttons and keys have a tag() member that depends on their down flag; every
            // other message has a static tag.
            if constexpr (requires { m.tag(); })
                return m.tag();
            else
                return std::remove_cvref_t<decltype(m)>::tag;
        },
        message);
}

Json encodeControlMessage(const ControlMessage& message)
{
    return std::visit([](const auto& m) { return m.toJson(); }, message);
}

std::optional<ControlMessage> decodeControlMessage(const Json& object)
{
    const JsonReader r(object);
    const std::string t = r.string("t");
    const auto& table = decoders();
    // std::less<> lets the std::string be compared with the string_view keys directly.
    const auto it = table.find(t);
    if (it == table.end()) return std::nullopt;
    // A FormatError from the chosen decoder passes straight to the caller; only an unmatched tag
    // gives no value.
    return it->second(object);
}

}  // namespace pv
