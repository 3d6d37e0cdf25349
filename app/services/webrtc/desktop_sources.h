#pragma once

#include "app/services/webrtc/rtc_types.h"

#include <vector>

namespace pv {

// The screens display capture can show, as the platform enumerates them: ids "screen:<i>" in the
// system's order, with their names and desktop rectangles. The host's screen backend implements it,
// so the native services and the capture see one list; tests give a fixed one. Main thread only.
class DesktopSources {
public:
    virtual ~DesktopSources() = default;

    // Read afresh on each call. Throws RtcError when there is no desktop to capture.
    virtual std::vector<DesktopSource> desktopSources() = 0;
};

}  // namespace pv
