#pragma once

#include <QString>

#include "app/theme/pv_icons.h"

#include <functional>
#include <string>

namespace pv {

// One session tool, as the session toolbar shows it (a chip) and the floating tools (a tile).
struct FloatingAction {
    std::string key;  // stable name of the tool: "view", "screen", "quality", "files", "chat", …
    PvIconCode icon = PvIcons::none;
    QString label;  // the chip's text; the tile's tooltip
    std::function<void()> onTap;
    bool active = false;  // highlighted
    bool danger = false;  // destructive (End)
    bool live = false;    // a running microphone or camera
    int badge = 0;        // a count shown in a red pill when above 0
};

}  // namespace pv
