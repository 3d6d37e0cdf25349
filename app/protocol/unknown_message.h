#pragma once

#include "app/protocol/signaling_message.h"

#include <string>

namespace pv {

// A frame whose tag this side does not know. Kept whole; nobody acts on it.
class UnknownMessage final : public SignalingMessage {
public:
    std::string tag;  // the "t" it carried ("" when none)
    Json object;      // the whole decoded object, "t" included

    std::string_view type() const override { return tag; }
    // The object without "t".
    Json toJson() const override;
    // Throws FormatError when the value is not an object or "t" is not a string.
    static UnknownMessage fromJson(const Json& json);
};

}  // namespace pv
