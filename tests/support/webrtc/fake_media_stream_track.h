/*
 * A media track with no media: stop() marks it ended and emits ended() once, and
 * pushFrameForTests() stores a frame for latestFrame() to return and emits frameArrived().
 */
#pragma once

#include "app/services/webrtc/media_stream_track.h"

namespace pv {

// A track for unit tests: no media; tests push frames and see whether it was stopped.
class FakeMediaStreamTrack final : public MediaStreamTrack {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeMediaStreamTrack)
public:
    FakeMediaStreamTrack(MediaKind kind, std::string id, bool remote = false)
        : id_(std::move(id)), kind_(kind), remote_(remote)
    {
    }

    std::string id() const override { return id_; }
    MediaKind kind() const override { return kind_; }
    bool isRemote() const override { return remote_; }
    void stop() override
    {
        // Repeated stop() calls emit ended() only the first time.
        if (ended_) return;
        ended_ = true;
        emit ended();
    }
    bool isEnded() const override { return ended_; }
    // This is a null QImage until a test pushes a frame.
    QImage latestFrame() const override { return frame_; }

    void pushFrameForTests(QImage frame)
    {
        frame_ = std::move(frame);
        emit frameArrived();
    }

private:
    std::string id_;
    MediaKind kind_;
    bool remote_;
    bool ended_ = false;
    QImage frame_;
};

}  // namespace pv
