#pragma once

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/media_stream.h"

#include <memory>
#include <vector>

namespace pv {

// Capture of screens, system audio, camera and microphone. Main thread only.
class MediaDevices {
public:
    virtual ~MediaDevices() = default;

    // A stream with one video track (and one audio track when asked). Throws RtcError when the
    // source is unknown or capture cannot start.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(DisplayMediaConstraints constraints) = 0;
    // A stream with the asked tracks that exist on this machine: no camera gives no video track.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(UserMediaConstraints constraints) = 0;
    // The screens, in the system's order.
    virtual QCoro::Task<std::vector<DesktopSource>> desktopSources() = 0;
};

}  // namespace pv
