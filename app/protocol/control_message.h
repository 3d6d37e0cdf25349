#pragma once

#include "app/protocol/control_messages.h"
#include "app/util/json.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace pv {

// Any message of the control channel (see control_messages.h).
using ControlMessage =
    std::variant<ControlHello, ControlMouseMove, ControlMouseButton, ControlWheel, ControlKey, ControlKeyCombo,
                 ControlBlockInput, ControlSelectScreen, ControlQuality, ControlPrivacy, ControlScreenshotRequest,
                 ControlRecord, ControlLinkRequest, ControlLinked, ControlChat, ControlClipboard, ControlEnd,
                 ControlHostInfo, ControlScreens, ControlRights, ControlCursor, ControlScreenshotData,
                 ControlScreenshotPart, ControlLinkToken>;

// The position of T in ControlMessage, for tables indexed by message type.
template <typename T, typename Variant = ControlMessage>
struct ControlMessageIndex;
template <typename T, typename... Types>
struct ControlMessageIndex<T, std::variant<Types...>> {
    static constexpr std::size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<T, Types>...};
        for (std::size_t i = 0; i < sizeof...(Types); ++i) {
            if (matches[i]) return i;
        }
        return sizeof...(Types);
    }();
    static_assert(value < sizeof...(Types), "not a control message");
};
template <typename T>
inline constexpr std::size_t controlMessageIndex = ControlMessageIndex<T>::value;

// The wire tag of a message ("mouse_down", "chat", …).
std::string_view controlTag(const ControlMessage& message);
// The JSON object that travels: "t" first.
Json encodeControlMessage(const ControlMessage& message);
// The message of a received object; no value for an unknown or missing tag (a newer peer may send
// what this version does not know). Throws FormatError when `object` is not an object, "t" is not a
// string, or a key has the wrong JSON type or a required key is missing.
std::optional<ControlMessage> decodeControlMessage(const Json& object);

}  // namespace pv
