#pragma once

#include "app/util/json.h"

#include <concepts>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace pv {

// One message of the signaling protocol: a JSON object whose type tag travels under "t".
// Messages are values: public fields named after their keys, copied freely, never changed once sent.
class SignalingMessage {
public:
    virtual ~SignalingMessage() = default;

    // The type tag (a constant per class, except for UnknownMessage, which keeps the tag it read).
    virtual std::string_view type() const = 0;
    // The message's own keys, without "t", in wire order.
    virtual Json toJson() const = 0;

    // The wire text: "t" first, then the keys of toJson(). Never throws on bad UTF-8 in a field:
    // such bytes are replaced.
    std::string encode() const;

    // Decoders of one frame. Each throws FormatError when the text is not a JSON object, when "t"
    // is present but not a string, or when a known message has a key of the wrong JSON type. An
    // unknown (or missing) tag is not an error: it gives an UnknownMessage.
    //
    // decode: what the application receives from the service ("registered", "pong", "presence",
    // "incoming", "answer", "sdp", "ice", "bye", "error").
    static std::unique_ptr<SignalingMessage> decode(std::string_view text);
    // decodeClientMessage: what the service receives from the application ("register", "ping",
    // "presence_sub", "connect", "answer", "sdp", "ice", "bye").
    static std::unique_ptr<SignalingMessage> decodeClientMessage(std::string_view text);

    // Checked downcast: the message as T, or nullptr when it is another kind.
    template <class T>
    const T* as() const
    {
        return dynamic_cast<const T*>(this);
    }

protected:
    SignalingMessage() = default;
    SignalingMessage(const SignalingMessage&) = default;
    SignalingMessage(SignalingMessage&&) = default;
    SignalingMessage& operator=(const SignalingMessage&) = default;
    SignalingMessage& operator=(SignalingMessage&&) = default;
};

// Two messages of the same class are equal when they have the same tag and the same keys.
// Comparing through the base class is deliberately not offered.
template <class T>
requires std::derived_from<T, SignalingMessage> &&(!std::is_abstract_v<T>)bool operator==(const T& a, const T& b)
{
    return a.type() == b.type() && a.toJson() == b.toJson();
}

// Prints the wire text (for logs and test failures).
std::ostream& operator<<(std::ostream& out, const SignalingMessage& m);

}  // namespace pv
