#pragma once

#include "app/services/webrtc/rtc_types.h"
#include "app/services/webrtc/screen_frame_source.h"

#include <memory>
#include <string>

namespace pv {

// A capture of one rectangle of an X display that takes a picture when XDamage reports a change
// inside it (paced by CapturePacer at `maxFramesPerSecond`, with a refresh each second), through
// MIT-SHM. It has its own connection to `displayName` on its own thread. Null when the display
// lacks XDamage or MIT-SHM or the visual is not 32-bit true colour.
std::unique_ptr<ScreenFrameSource> createX11DamageFrameSource(const std::string& displayName,
                                                              const DesktopSource& area, double maxFramesPerSecond);

}  // namespace pv
