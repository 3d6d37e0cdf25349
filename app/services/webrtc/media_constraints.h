#pragma once

#include "app/util/json.h"

#include <optional>
#include <string>

namespace pv {

// What display capture should show. Read from the browser-style map the engine writes:
// {"video": {"deviceId": {"exact": id}, "mandatory": {"frameRate": 30}, "cursor": "never"},
//  "audio": true}; "video": true (or absent) captures the first screen.
struct DisplayMediaConstraints {
    std::optional<std::string> sourceId;  // a DesktopSource id; none: the first screen
    int frameRate = 30;
    bool cursorShown = true;
    bool audio = false;  // system audio (what the machine plays)

    // Throws RtcError on a value of the wrong type or a frame rate outside 1..60.
    static DisplayMediaConstraints fromJson(const Json& constraints);
};

// What camera or microphone capture should give: {"audio": bool, "video": false | true |
// {"facingMode": "user", "width": 640, "height": 480, "frameRate": 24}}.
struct UserMediaConstraints {
    bool audio = false;
    bool video = false;
    int width = 640;
    int height = 480;
    int frameRate = 24;

    static UserMediaConstraints fromJson(const Json& constraints);
};

}  // namespace pv
