#pragma once

#include "host/services/screen_rect.h"

#include <vector>

namespace pv {

// Every display monitor of the desktop in the order Windows enumerates them, as monitor rectangles
// in virtual-screen coordinates; read afresh on each call. Main thread only.
std::vector<ScreenRect> enumerateMonitors();
// The bounding rectangle of all monitors (system metrics).
ScreenRect virtualScreenRect();
// The primary screen at (0, 0) (system metrics), for when there are no monitors to enumerate.
ScreenRect primaryScreenRect();

}  // namespace pv
