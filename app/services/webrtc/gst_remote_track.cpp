/*
 * Builds and runs the decoding branch for each stream webrtcbin receives, and exposes it to the
 * main thread as a track. RemoteFeed::attach reads the pad's caps to choose a video or audio
 * chain, adds and links it in the pipeline, then links the webrtcbin pad to it. Streaming-thread
 * callbacks (appsink samples and pad probes) update the feed's frame and counters under its mutex,
 * reaching the feed through heap-held weak pointers, so a feed that is gone turns them into
 * no-ops. GstRemoteTrack wraps a feed on the main thread and turns each frame notification into a
 * frameArrived signal through its gate.
 */
#include "app/services/webrtc/gst_remote_track.h"

#include "app/util/uuid.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>

#include <string>
#include <vector>

namespace pv::gst {

namespace {

// Sets a boolean property only when the element's class has it, so elements without that property
// are left untouched instead of getting a GLib warning.
void setIfExists(GstElement* e, const char* property, gboolean value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), property)) g_object_set(e, property, value, nullptr);
}

// A mapped decoded frame kept alive for as long as a QImage shows it (no copy).
struct MappedFrame {
    GstSample* sample;
    GstVideoFrame frame;
};

// Cleanup handed to QImage: it runs when the last QImage sharing the pixels goes, and unmaps the
// frame before dropping the sample that owns the buffer.
void releaseFrame(void* p)
{
    auto* m = static_cast<MappedFrame*>(p);
    gst_video_frame_unmap(&m->frame);
    gst_sample_unref(m->sample);
    delete m;
}

}  // namespace

std::shared_ptr<RemoteFeed> RemoteFeed::attach(GstElement* pipeline, GstPad* webrtcPad, bool playAudio)
{
    auto feed = std::make_shared<RemoteFeed>();
    GstCaps* caps = gst_pad_get_current_caps(webrtcPad);
    // Current caps may not be set yet when the pad appears; the caps query is the fallback.
    if (!caps) caps = gst_pad_query_caps(webrtcPad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const std::string media = gst_structure_get_string(s, "media") ? gst_structure_get_string(s, "media") : "";
    guint ssrc = 0;
    gst_structure_get_uint(s, "ssrc", &ssrc);
    int pt = -1;
    gst_structure_get_int(s, "payload", &pt);
    gst_caps_unref(caps);
    // Checked only after the caps are released, so throwing here leaks nothing; any media other
    // than "video" or "audio" is refused.
    if (media != "video" && media != "audio") throw RtcError("received a stream of unknown media \"" + media + "\"");
    feed->kind_ = media == "video" ? MediaKind::video : MediaKind::audio;
    feed->counters_.ssrc = ssrc;
    feed->counters_.payloadType = pt;

    std::vector<GstElement*> chain;
    GstElement* queue = makeElement("queue");
    chain.push_back(queue);
    if (feed->kind_ == MediaKind::video) {
        GstElement* depay = makeElement("rtph264depay");
        setIfExists(depay, "request-keyframe", TRUE);
        setIfExists(depay, "wait-for-keyframe", TRUE);
        chain.push_back(depay);
        chain.push_back(makeElement("h264parse"));
        // Frame threads hold pictures back (one per thread); slices decode in parallel without delay.
        GstElement* decoder = makeElement("avdec_h264");
        gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice");
        chain.push_back(decoder);
        GstElement* convert = makeElement("videoconvert");
        chain.push_back(convert);
        GstElement* sink = makeElement("appsink");
        GstCaps* raw = gst_caps_from_string("video/x-raw,format=BGRx");
        // BGRx in memory is what QImage::Format_RGB32 reads on little-endian hosts; one buffer
        // with drop on keeps only the newest frame, and sync off hands frames over as soon as they
        // are decoded.
        g_object_set(sink, "caps", raw, "sync", FALSE, "emit-signals", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
        gst_caps_unref(raw);
        // The heap weak_ptr is deleted by the destroy notify when the handler goes; being weak, it
        // never keeps the feed alive.
        g_signal_connect_data(
            sink, "new-sample", G_CALLBACK(&RemoteFeed::onVideoSample), new std::weak_ptr<RemoteFeed>(feed),
            [](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<RemoteFeed>*>(p); }, GConnectFlags(0));
        chain.push_back(sink);
    } else {
        chain.push_back(makeElement("rtpopusdepay"));
        GstElement* decoder = makeElement("opusdec");
        chain.push_back(decoder);
        chain.push_back(makeElement("audioconvert"));
        chain.push_back(makeElement("audioresample"));
        // Falls back to fakesink when playback is off or pulsesink is not installed, so decoded
        // audio is still consumed and counted.
        GstElement* sink = playAudio && hasElement("pulsesink") ? makeElement("pulsesink") : makeElement("fakesink");
        g_object_set(sink, "sync", FALSE, nullptr);
        chain.push_back(sink);
        // Each decoded audio buffer counts as one frame for framesDecoded and framesPerSecond.
        GstPad* decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, &RemoteFeed::onAudio, new std::weak_ptr<RemoteFeed>(feed),
                          [](gpointer p) { delete static_cast<std::weak_ptr<RemoteFeed>*>(p); });
        gst_object_unref(decoded);
    }
    for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e);
    // Links neighbours pairwise: element i to element i + 1.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        if (!gst_element_link(chain[i], chain[i + 1])) throw RtcError("cannot link the receiving branch");
    }
    GstPad* entry = gst_element_get_static_pad(queue, "sink");
    // Probing the queue's sink pad counts every RTP packet and byte exactly as webrtcbin hands
    // them out, before depayloading.
    gst_pad_add_probe(entry, GST_PAD_PROBE_TYPE_BUFFER, &RemoteFeed::onRtp, new std::weak_ptr<RemoteFeed>(feed),
                      [](gpointer p) { delete static_cast<std::weak_ptr<RemoteFeed>*>(p); });
    // Downstream elements start first, so data pushed by an upstream element never reaches one
    // that is not yet running; the webrtcbin pad is linked only after that.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) gst_element_sync_state_with_parent(*it);
    const GstPadLinkReturn linked = gst_pad_link(webrtcPad, entry);
    gst_object_unref(entry);
    if (linked != GST_PAD_LINK_OK) throw RtcError("cannot link the receiving branch to webrtcbin");
    return feed;
}

QImage RemoteFeed::latestFrame() const
{
    std::lock_guard lock(mutex_);
    return frame_;
}

RemoteCounters RemoteFeed::counters() const
{
    std::lock_guard lock(mutex_);
    RemoteCounters c = counters_;
    const gint64 now = g_get_monotonic_time();
    c.framesPerSecond = static_cast<double>(
        std::count_if(recent_.begin(), recent_.end(), [now](gint64 t) { return t >= now - 1'000'000; }));
    return c;
}

void RemoteFeed::setFrameListener(std::function<void()> listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void RemoteFeed::silence()
{
    std::lock_guard lock(mutex_);
    silenced_ = true;
    listener_ = nullptr;
}

void RemoteFeed::frameDone(gint64 nowUs)
{
    ++counters_.framesDecoded;
    recent_.push_back(nowUs);
    while (!recent_.empty() && recent_.front() < nowUs - 1'000'000) recent_.pop_front();
}

GstFlowReturn RemoteFeed::onVideoSample(GstElement* sink, gpointer data)
{
    // The sample is pulled before the feed is checked so the appsink queue is drained even when
    // nobody listens.
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    auto feed = static_cast<std::weak_ptr<RemoteFeed>*>(data)->lock();
    if (!sample) return GST_FLOW_OK;
    if (!feed) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedFrame{sample, {}};
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return GST_FLOW_OK;
    }
    // The QImage points at the mapped plane without copying; releaseFrame with `mapped` as its
    // argument frees it when the image goes.
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), info.width, info.height,
                 GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32, &releaseFrame, mapped);
    std::function<void()> listener;
    {
        std::lock_guard lock(feed->mutex_);
        // When silenced, returning drops `image`, whose cleanup unmaps the frame and releases the
        // sample.
        if (feed->silenced_) return GST_FLOW_OK;
        feed->frame_ = std::move(image);
        feed->counters_.width = info.width;
        feed->counters_.height = info.height;
        feed->frameDone(g_get_monotonic_time());
        listener = feed->listener_;
    }
    // The exchange lets only the first frame since the last acknowledgement call the listener;
    // later frames just replace frame_ until acknowledgeFrame clears the flag.
    if (listener && !feed->notifyPending_.exchange(true)) listener();
    return GST_FLOW_OK;
}

GstPadProbeReturn RemoteFeed::onRtp(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    if (auto feed = static_cast<std::weak_ptr<RemoteFeed>*>(data)->lock()) {
        std::lock_guard lock(feed->mutex_);
        ++feed->counters_.rtpPackets;
        feed->counters_.rtpBytes += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn RemoteFeed::onAudio(GstPad*, GstPadProbeInfo*, gpointer data)
{
    if (auto feed = static_cast<std::weak_ptr<RemoteFeed>*>(data)->lock()) {
        std::lock_guard lock(feed->mutex_);
        feed->frameDone(g_get_monotonic_time());
    }
    return GST_PAD_PROBE_OK;
}

GstRemoteTrack::GstRemoteTrack(std::shared_ptr<RemoteFeed> feed, int mlineIndex)
    : id_(uuidV4()), feed_(std::move(feed)), gate_(std::make_shared<Gate>(this)), mlineIndex_(mlineIndex)
{
    std::weak_ptr<RemoteFeed> weakFeed = feed_;
    // The listener runs on a streaming thread and only posts; on the main thread the post
    // acknowledges the feed, re-arming notifications, and signals unless the track has ended.
    feed_->setFrameListener([gate = gate_, this, weakFeed] {
        gate->post([this, weakFeed] {
            if (auto f = weakFeed.lock()) f->acknowledgeFrame();
            if (!ended_) emit frameArrived();
        });
    });
}

GstRemoteTrack::~GstRemoteTrack()
{
    // The gate is closed before the feed is silenced; silencing clears the listener, whose lambda
    // captures `this`.
    gate_->close();
    feed_->silence();
}

// Idempotent; silencing stops new frames from being stored or reported, while ended_ also
// suppresses frameArrived from posts already queued.
void GstRemoteTrack::stop()
{
    if (ended_) return;
    ended_ = true;
    feed_->silence();
    emit ended();
}

}  // namespace pv::gst
