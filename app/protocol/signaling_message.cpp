/*
 * Turns any message into one JSON frame, with the tag under "t" and then the message's own keys,
 * and streams that frame.
 */
#include "app/protocol/signaling_message.h"

#include <ostream>

namespace pv {

std::string SignalingMessage::encode() const
{
    Json frame = Json::object();
    frame["t"] = std::string(type());
    Json own = toJson();
    for (auto& [key, value] : own.items()) frame[key] = std::move(value);
    // An indent of -1 gives a compact, single-line frame.
    return frame.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::ostream& operator<<(std::ostream& out, const SignalingMessage& m)
{
    return out << m.encode();
}

}  // namespace pv
