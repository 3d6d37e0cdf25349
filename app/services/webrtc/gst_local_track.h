#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/clock.h"
#include "app/services/webrtc/gst_support.h"
#include "app/services/webrtc/media_stream_track.h"
#include "app/services/webrtc/screen_frame_source.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace pv::gst {

// Distributes the samples of one capture to its consumers (senders), on the capture's streaming
// thread. Thread-safe.
class SampleHub final {
public:
    using Consumer = std::function<void(GstSample*)>;
    std::uint64_t add(Consumer consumer);
    void remove(std::uint64_t id);
    void dispatch(GstSample* sample);

private:
    std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Consumer>> consumers_;
};

// A captured track: its own pipeline "<source> ! … ! appsink name=sink" producing raw video (I420)
// or audio (S16LE, 48 kHz, stereo). Main thread only, except hub(), which senders use from any thread.
class GstLocalTrack final : public MediaStreamTrack {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GstLocalTrack)
public:
    // `pipeline` is a gst-launch description built by the layer from numbers and fixed element names.
    GstLocalTrack(MediaKind kind, std::string label, const std::string& pipeline);
    ~GstLocalTrack() override;

    // Feeds the pipeline's "appsrc name=src" from a capture of the platform (BGRx pictures), which
    // the track then owns: it starts with the track and stops before the pipeline. Before start().
    // Throws RtcError when the pipeline has no such source.
    void feedFrom(std::unique_ptr<ScreenFrameSource> frames);

    // Starts the capture and completes at the first sample; throws RtcError on a capture error or
    // when nothing came within `timeout`.
    QCoro::Task<> start(Clock& clock, std::chrono::milliseconds timeout);

    std::string id() const override { return id_; }
    std::string label() const { return label_; }
    MediaKind kind() const override { return kind_; }
    bool isRemote() const override { return false; }
    void stop() override;
    bool isEnded() const override { return ended_; }

    const std::shared_ptr<SampleHub>& hub() const { return hub_; }

private:
    friend class GstLocalTrackProbe;  // tests: how many samples the capture gave

    // What the capture's threads need, owned with the handlers that use it (see HandlerData).
    struct Extra {
        std::shared_ptr<SampleHub> hub;
        std::shared_ptr<std::atomic<std::uint64_t>> samples;
    };
    using Data = HandlerData<GstLocalTrack, Extra>;
    static GstFlowReturn onSample(GstElement* sink, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    void failed(const std::string& error);

    std::string id_;
    std::string label_;
    MediaKind kind_;
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<SampleHub> hub_ = std::make_shared<SampleHub>();
    std::shared_ptr<std::atomic<std::uint64_t>> samples_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    ElementPtr pipeline_;
    ElementPtr feedSource_;                    // the appsrc the frames go to
    std::unique_ptr<ScreenFrameSource> frames_;  // stopped before the pipeline
    std::optional<Pending<Unit>> firstSample_;
    bool ended_ = false;
};

}  // namespace pv::gst
