/*
 * Follows one video track of a stream and mirrors its newest frame. setStream rewires the frame
 * and end signals to the new track, and takeFrame copies latestFrame() on each notification. Size
 * signals fire only when the picture's dimensions change.
 */
#include "app/services/webrtc/video_renderer.h"

namespace pv {

VideoRenderer::VideoRenderer(QObject* parent) : QObject(parent) {}

VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::setStream(std::shared_ptr<MediaStream> stream)
{
    // Old connections are cut first, so a replaced track can no longer update frame_.
    disconnect(frameConnection_);
    disconnect(endedConnection_);
    stream_ = std::move(stream);
    track_ = stream_ ? stream_->firstTrack(MediaKind::video) : nullptr;
    const QSize before = frame_.size();
    frame_ = {};
    if (track_) {
        frameConnection_ = connect(track_.get(), &MediaStreamTrack::frameArrived, this, &VideoRenderer::takeFrame);
        endedConnection_ = connect(track_.get(), &MediaStreamTrack::ended, this, [this] {
            frame_ = {};
            emit frameChanged();
            emit frameSizeChanged({});
        });
        frame_ = track_->latestFrame();
    }
    emit frameChanged();
    if (frame_.size() != before) emit frameSizeChanged(frame_.size());
}

void VideoRenderer::dispose()
{
    setStream(nullptr);
}

void VideoRenderer::takeFrame()
{
    if (!track_) return;
    QImage next = track_->latestFrame();
    // A null image keeps the previous picture instead of blanking it.
    if (next.isNull()) return;
    const bool resized = next.size() != frame_.size();
    frame_ = std::move(next);
    emit frameChanged();
    if (resized) emit frameSizeChanged(frame_.size());
}

}  // namespace pv
