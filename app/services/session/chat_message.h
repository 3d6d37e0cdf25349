#pragma once

#include <string>

namespace pv {

// One line of a session's chat, as either side keeps it.
struct ChatMessage {
    std::string text;
    bool mine = false;  // sent by this side

    bool operator==(const ChatMessage&) const = default;
};

}  // namespace pv
