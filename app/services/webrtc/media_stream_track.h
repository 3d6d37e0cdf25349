#pragma once

#include <QImage>
#include <QObject>

#include "app/services/webrtc/rtc_types.h"

#include <string>

namespace pv {

// One audio or video track, local (captured) or remote (received). Main thread only.
// Video tracks that can be shown deliver their newest frame: frameArrived() is emitted on the main
// thread (coalesced: at most one pending notification), latestFrame() returns the newest frame.
class MediaStreamTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaStreamTrack() override = default;

    virtual std::string id() const = 0;
    virtual MediaKind kind() const = 0;
    virtual bool isRemote() const = 0;
    // Stops the capture (local) or ignores further data (remote); idempotent. Emits ended() once.
    virtual void stop() = 0;
    virtual bool isEnded() const = 0;

    // Newest decoded or captured frame (null image when none or not a video track).
    virtual QImage latestFrame() const { return {}; }

signals:
    void frameArrived();
    void ended();
};

}  // namespace pv
