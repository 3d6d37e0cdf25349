#pragma once

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/media_stream_track.h"

#include <memory>

namespace pv {

// The sending side of one transceiver. Owned by its peer connection (shared with the caller);
// main thread only.
class RtpSender {
public:
    virtual ~RtpSender() = default;

    virtual std::shared_ptr<MediaStreamTrack> track() const = 0;
    virtual MediaKind kind() const = 0;
    // Sends `track` instead of the current one, without renegotiation. A null track sends nothing.
    // Throws RtcError when the kinds differ or the sender was removed.
    virtual QCoro::Task<> replaceTrack(std::shared_ptr<MediaStreamTrack> track) = 0;

    // One encoding per sender. Changes apply while running (no renegotiation).
    virtual RtpParameters parameters() const = 0;
    // Throws RtcError when the number of encodings differs or a value is out of range.
    virtual QCoro::Task<> setParameters(RtpParameters parameters) = 0;
};

}  // namespace pv
