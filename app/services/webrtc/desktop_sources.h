#pragma once

#include "app/services/webrtc/rtc_types.h"
#include "app/services/webrtc/screen_frame_source.h"

#include <memory>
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

    // A capture of `source` driven by its changes, at most `maxFramesPerSecond`, or null where the
    // platform has none (then the layer captures at a fixed rate). Pictures leave out the pointer.
    virtual std::unique_ptr<ScreenFrameSource> openFrameSource(const DesktopSource& source, double maxFramesPerSecond)
    {
        (void)source;
        (void)maxFramesPerSecond;
        return nullptr;
    }
};

}  // namespace pv
