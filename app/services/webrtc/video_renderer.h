#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QSize>

#include "app/services/webrtc/media_stream.h"

#include <memory>

namespace pv {

// Shows the first video track of a stream: keeps the newest frame and tells the UI when it changed.
// Main thread only. Frames that arrive faster than the UI reads them are skipped, never queued.
class VideoRenderer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoRenderer)
public:
    explicit VideoRenderer(QObject* parent = nullptr);
    ~VideoRenderer() override;

    // Shows `stream` (null: shows nothing). The previous picture is dropped.
    void setStream(std::shared_ptr<MediaStream> stream);
    std::shared_ptr<MediaStream> stream() const { return stream_; }

    QImage frame() const { return frame_; }
    QSize frameSize() const { return frame_.size(); }
    bool hasVideo() const { return track_ != nullptr; }
    // Forgets the stream and the picture; the renderer can be given a stream again.
    void dispose();

signals:
    void frameChanged();
    // The picture size changed (also to an empty size when the stream goes).
    void frameSizeChanged(QSize size);

private:
    void takeFrame();

    std::shared_ptr<MediaStream> stream_;
    std::shared_ptr<MediaStreamTrack> track_;
    QMetaObject::Connection frameConnection_;
    QMetaObject::Connection endedConnection_;
    QImage frame_;
};

}  // namespace pv
