/*
 * Runs one GStreamer capture pipeline per track. The appsink's samples arrive on the streaming
 * thread. onSample counts each one and hands it to every SampleHub consumer, and for the first one
 * it also posts a notice through the gate. Bus errors are posted the same way to failed(). start()
 * sets the pipeline playing and starts an optional platform frame source that feeds the appsrc. It
 * then waits on a Pending that a first sample, an error, stop(), the destructor or a timeout
 * completes. stop() runs only once and emits ended.
 */
#include "app/services/webrtc/gst_local_track.h"

#include "app/engine/debug_log.h"
#include "app/util/uuid.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <cstring>

#include <QPointer>

namespace pv::gst {

std::uint64_t SampleHub::add(Consumer consumer)
{
    std::lock_guard lock(mutex_);
    // Each add gets the next id, counting up from 1.
    const auto id = next_++;
    // Consumers are kept by shared_ptr, so dispatch can call a snapshot of them after releasing
    // the lock.
    consumers_[id] = std::make_shared<Consumer>(std::move(consumer));
    return id;
}

void SampleHub::remove(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    consumers_.erase(id);
}

void SampleHub::dispatch(GstSample* sample)
{
    // Snapshots the consumers under the lock and calls them outside it. A consumer can then add or
    // remove consumers without deadlock, and one removed during a dispatch may still get that
    // sample.
    std::vector<std::shared_ptr<Consumer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, c] : consumers_) targets.push_back(c);
    }
    for (const auto& c : targets) (*c)(sample);
}

GstLocalTrack::GstLocalTrack(MediaKind kind, std::string label, const std::string& pipeline)
    : id_(uuidV4()), label_(std::move(label)), kind_(kind), gate_(std::make_shared<Gate>(this))
{
    ensureInitialized();
    GError* error = nullptr;
    // gst_parse_launch can return an element and still set an error; both cases count as failure
    // here.
    pipeline_.reset(gst_parse_launch(pipeline.c_str(), &error));
    if (!pipeline_ || error) {
        const std::string text = takeError(error);
        pipeline_.reset();
        throw RtcError("capture pipeline: " + text);
    }
    // Takes ownership of the floating reference the parser returns.
    gst_object_ref_sink(pipeline_.get());
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "sink"));
    if (!sink) throw RtcError("capture pipeline without sink");
    // No clock sync, and at most two queued samples with the oldest dropped, so a slow consumer
    // loses samples rather than adding delay.
    g_object_set(sink.get(), "emit-signals", TRUE, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
    // Data carries shared copies of the hub and the sample counter, so the streaming thread
    // reaches them without going through this object.
    const Data data{gate_, this, {hub_, samples_}};
    connectHandler(sink.get(), "new-sample", G_CALLBACK(&GstLocalTrack::onSample), data);
    GstBus* bus = gst_element_get_bus(pipeline_.get());
    // The bus handler gets its own heap copy of Data, which the notify function deletes.
    gst_bus_set_sync_handler(bus, &GstLocalTrack::onBusMessage, new Data(data),
                             [](gpointer p) { delete static_cast<Data*>(p); });
    gst_object_unref(bus);
}

GstLocalTrack::~GstLocalTrack()
{
    // Order: the gate closes first, then the frames stop, then the pipeline goes to NULL, then the
    // bus handler is removed.
    gate_->close();
    if (frames_) frames_->stop();
    if (pipeline_) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        // Replacing the sync handler with null releases its Data through the notify function.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    // The start waiting for the first sample resumes later, from the event loop.
    if (firstSample_) firstSample_->complete({std::nullopt, "capture stopped"});
}

void GstLocalTrack::feedFrom(std::unique_ptr<ScreenFrameSource> frames)
{
    ElementPtr source(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "src"));
    // Requires an element named "src" that is an appsrc; anything else throws.
    if (!source || !GST_IS_APP_SRC(source.get())) throw RtcError("capture pipeline without appsrc");
    feedSource_ = std::move(source);
    frames_ = std::move(frames);
}

namespace {

void pushFrame(GstAppSrc* appsrc, const ScreenFrame& frame)
{
    // Rows are packed at four bytes per pixel: a 1920×1080 frame gives a 7680-byte row and an
    // 8,294,400-byte buffer.
    const gsize row = static_cast<gsize>(frame.width) * 4;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, row * static_cast<gsize>(frame.height), nullptr);
    GstMapInfo map;
    // If the buffer cannot be mapped, the frame is dropped without notice.
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return;
    }
    // When the stride equals the packed row, one copy suffices. Otherwise each row is copied
    // alone, leaving out the padding at the end of each source row.
    if (static_cast<gsize>(frame.stride) == row) {
        std::memcpy(map.data, frame.pixels, row * static_cast<gsize>(frame.height));
    } else {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(map.data + row * static_cast<gsize>(y), frame.pixels + static_cast<std::ptrdiff_t>(frame.stride) * y, row);
    }
    gst_buffer_unmap(buffer, &map);
    gst_app_src_push_buffer(appsrc, buffer);  // takes the buffer
}

}  // namespace

QCoro::Task<> GstLocalTrack::start(Clock& clock, std::chrono::milliseconds timeout)
{
    // A stopped track cannot be started again.
    if (ended_) throw RtcError("capture stopped");
    // After the await, the QPointer shows whether the track was destroyed while waiting.
    QPointer<GstLocalTrack> self(this);
    const Pending<Unit> first;
    // Stored so that onSample, failed, stop and the destructor can complete it.
    firstSample_ = first;
    // A failed state change stops the track, which emits ended, before throwing.
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        throw RtcError("capture could not start");
    }
    if (frames_) {
        // The appsrc outlives the frames: they stop before feedSource_ goes.
        GstAppSrc* appsrc = GST_APP_SRC(feedSource_.get());
        try {
            // Each frame from the platform capture is copied into a new buffer and pushed to the
            // appsrc.
            frames_->start([appsrc](const ScreenFrame& frame) { pushFrame(appsrc, frame); });
        } catch (const RtcError&) {
            stop();
            throw;
        }
    }
    // The timer belongs to this coroutine's frame and is released once start returns.
    auto timer = clock.singleShot(timeout, this, [first] {
        first.complete({std::nullopt, "capture gave no picture or sound in time"});
    });
    const Outcome<Unit> outcome = co_await first;
    if (outcome.error) {
        // If the track was destroyed while waiting, stop is skipped and only the error is thrown.
        if (self) stop();
        throw RtcError(*outcome.error);
    }
}

void GstLocalTrack::stop()
{
    if (ended_) return;
    // Set before anything else, so calls made during the teardown return at once.
    ended_ = true;
    if (frames_) frames_->stop();
    if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    if (firstSample_) firstSample_->complete({std::nullopt, "capture stopped"});
    emit ended();
}

GstFlowReturn GstLocalTrack::onSample(GstElement* sink, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    // fetch_add returns the previous count, so only the first sample posts the notice.
    if (d->extra.samples->fetch_add(1) == 0) {
        d->gate->post([track = d->object] {
            if (track->firstSample_) track->firstSample_->complete({Unit{}, std::nullopt});
        });
    }
    d->extra.hub->dispatch(sample);
    // The pulled sample's reference is dropped after dispatch; a consumer that keeps the sample
    // must take its own reference.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstBusSyncReply GstLocalTrack::onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        auto* d = static_cast<Data*>(data);
        d->gate->post([track = d->object, text = takeError(error)] { track->failed(text); });
    }
    // Every message is dropped from the bus here; only errors lead to any action.
    return GST_BUS_DROP;
}

void GstLocalTrack::failed(const std::string& error)
{
    debugLog("webrtc: capture " + label_ + " failed: " + error);
    // Completes the wait with the real error text before stop() would use its generic "capture
    // stopped".
    if (firstSample_) firstSample_->complete({std::nullopt, error});
    stop();
}

}  // namespace pv::gst
