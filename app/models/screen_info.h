#pragma once

#include "app/util/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// One display of the host.
struct ScreenInfo {
    std::int64_t index = 0;
    std::string name{};
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool primary = false;
    // The WebRTC capture source showing this screen, when known: from the capture's own list, or
    // paired with the native list. Selecting the screen captures it.
    // Never in JSON.
    std::optional<std::string> sourceId{};

    // Numbers are truncated to integers; throws FormatError on a wrong JSON type.
    static ScreenInfo fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ScreenInfo&) const = default;
};

}  // namespace pv
