#pragma once

#include <QImage>
#include <QObject>

#include "app/services/webrtc/gst_support.h"
#include "app/services/webrtc/media_stream_track.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pv::gst {

// What a receiving branch measured; filled on streaming threads, read on the main thread.
struct RemoteCounters {
    std::uint64_t rtpBytes = 0;  // RTP packets as they left webrtcbin, headers included
    std::uint64_t rtpPackets = 0;
    std::uint64_t framesDecoded = 0;  // video frames, or audio buffers
    int width = 0, height = 0;
    double framesPerSecond = 0;  // decoded over the last second
    std::uint32_t ssrc = 0;
    int payloadType = -1;
};

// The decoding branch of one received stream and its newest frame. Thread-safe.
class RemoteFeed final {
public:
    // Builds "queue ! depay ! decoder ! … ! sink" for the webrtcbin src pad (caps say the kind) and
    // links it; runs on the streaming thread that reported the pad. Throws RtcError.
    static std::shared_ptr<RemoteFeed> attach(GstElement* pipeline, GstPad* webrtcPad, bool playAudio);

    MediaKind kind() const { return kind_; }
    QImage latestFrame() const;
    RemoteCounters counters() const;
    // Called (on a streaming thread) after each new frame, at most once until acknowledged.
    void setFrameListener(std::function<void()> listener);
    void acknowledgeFrame() { notifyPending_ = false; }
    void silence();

private:
    static GstFlowReturn onVideoSample(GstElement* sink, gpointer self);
    static GstPadProbeReturn onRtp(GstPad*, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onAudio(GstPad*, GstPadProbeInfo* info, gpointer self);
    void frameDone(gint64 nowUs);

    MediaKind kind_ = MediaKind::video;
    mutable std::mutex mutex_;
    QImage frame_;
    RemoteCounters counters_;
    std::deque<gint64> recent_;
    std::function<void()> listener_;
    std::atomic<bool> notifyPending_{false};
    bool silenced_ = false;
};

// A received track. Main thread only.
class GstRemoteTrack final : public MediaStreamTrack {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GstRemoteTrack)
public:
    GstRemoteTrack(std::shared_ptr<RemoteFeed> feed, int mlineIndex);
    ~GstRemoteTrack() override;

    std::string id() const override { return id_; }
    MediaKind kind() const override { return feed_->kind(); }
    bool isRemote() const override { return true; }
    void stop() override;
    bool isEnded() const override { return ended_; }
    QImage latestFrame() const override { return feed_->latestFrame(); }

    int mlineIndex() const { return mlineIndex_; }
    RemoteCounters counters() const { return feed_->counters(); }

private:
    std::string id_;
    std::shared_ptr<RemoteFeed> feed_;
    std::shared_ptr<Gate> gate_;
    int mlineIndex_;
    bool ended_ = false;
};

}  // namespace pv::gst
