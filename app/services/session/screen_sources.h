#pragma once

#include "app/models/screen_info.h"
#include "app/services/webrtc/rtc_types.h"

#include <vector>

namespace pv {

// Gives each native screen the capture source of the same monitor, so that selecting a screen also
// switches the captured picture. Both lists come from the same system enumeration; they are paired
// by position only when they have the same length and every known size agrees. Returns whether the
// screens were paired (a screen that already has a source keeps it).
bool pairWithCaptureSources(std::vector<ScreenInfo>& screens, const std::vector<DesktopSource>& sources);

}  // namespace pv
