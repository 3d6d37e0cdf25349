/*
 * Builds the sending branch for one captured track and feeds it from the capture thread. The
 * constructor subscribes a callback to the track's sample hub; the callback reaches a Feed through
 * a weak pointer, and the Feed pushes copies into appsrc once link() has built the chain and
 * attached it. link() also requests a webrtcbin sink pad with the codec caps and makes its
 * transceiver send-only. Parameters are checked on the main thread, then applied to the Feed
 * (pacing, scale) and to the encoder's bitrate. remove() undoes all of this in an order that stops
 * the capture thread before the elements leave the pipeline.
 */
#include "app/services/webrtc/gst_rtp_sender.h"

#include "app/services/webrtc/frame_pacer.h"
#include "app/util/secure_random.h"

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace pv::gst {

namespace {

// Used when maxBitrate is unset: the video encoder gets kbps, the audio encoder bits per second.
constexpr int defaultVideoKbps = 4000;
constexpr int defaultAudioBps = 64'000;

std::uint32_t randomSsrc()
{
    const Bytes b = secure_random::bytes(4);
    // The four random bytes are assembled big-endian, then the low bit is set, so the SSRC is
    // never zero.
    return (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]) | 1u;
}

}  // namespace

const char* encodingName(MediaKind kind)
{
    return kind == MediaKind::video ? "H264" : "OPUS";
}

GstCaps* codecCaps(MediaKind kind, int payloadType, std::optional<std::uint32_t> ssrc)
{
    // Both variants carry the payload type chosen by the caller; video adds NACK, PLI and FIR
    // feedback flags.
    GstCaps* caps =
        kind == MediaKind::video
            ? gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
                                  "H264", "clock-rate", G_TYPE_INT, 90000, "payload", G_TYPE_INT, payloadType,
                                  "packetization-mode", G_TYPE_STRING, "1", "level-asymmetry-allowed", G_TYPE_STRING,
                                  "1", "rtcp-fb-nack", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE,
                                  "rtcp-fb-ccm-fir", G_TYPE_BOOLEAN, TRUE, nullptr)
            : gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                                  "OPUS", "clock-rate", G_TYPE_INT, 48000, "payload", G_TYPE_INT, payloadType,
                                  "encoding-params", G_TYPE_STRING, "2", nullptr);
    if (ssrc) gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, *ssrc, nullptr);
    return caps;
}

// What the capture thread needs: the appsrc to push into and the pacing and scaling in force.
struct GstRtpSender::Feed {
    explicit Feed(MediaKind k) : kind(k) {}
    ~Feed()
    {
        if (appsrc) gst_object_unref(appsrc);
        if (scaler) gst_object_unref(scaler);
        if (caps) gst_caps_unref(caps);
    }

    // When samples already arrived before linking, the remembered caps go to the new appsrc at
    // once and the scaler output is computed from them.
    void attach(GstElement* src, GstElement* scale)
    {
        std::lock_guard lock(mutex);
        appsrc = GST_ELEMENT(gst_object_ref(src));
        scaler = scale ? GST_ELEMENT(gst_object_ref(scale)) : nullptr;
        if (caps) {
            gst_app_src_set_caps(GST_APP_SRC(appsrc), caps);
            updateScaleLocked();
        }
    }
    void detach()
    {
        std::lock_guard lock(mutex);
        if (appsrc) gst_object_unref(std::exchange(appsrc, nullptr));
        if (scaler) gst_object_unref(std::exchange(scaler, nullptr));
    }
    // Rescales only when the factor changes, so repeated calls with the same scale leave the
    // scaler's caps alone.
    void configure(double fps, double downBy)
    {
        std::lock_guard lock(mutex);
        pacer.setMaxFramesPerSecond(fps);
        if (downBy != scale) {
            scale = downBy;
            updateScaleLocked();
        }
    }

    // Runs on the capture thread for each hub sample; nothing happens before attach or after
    // detach, since appsrc is null then.
    void push(GstSample* sample)
    {
        std::lock_guard lock(mutex);
        if (!appsrc) return;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* sampleCaps = gst_sample_get_caps(sample);
        if (!buffer || !sampleCaps) return;
        const gint64 now = g_get_monotonic_time();
        // Only video is paced; a frame refused by the pacer is neither pushed nor counted.
        if (kind == MediaKind::video && !pacer.admit(now)) return;
        // A change in capture size or format is passed to appsrc and recomputes the scaled size.
        if (!caps || !gst_caps_is_equal(caps, sampleCaps)) {
            gst_caps_replace(&caps, sampleCaps);
            gst_app_src_set_caps(GST_APP_SRC(appsrc), caps);
            updateScaleLocked();
        }
        // Same memory, fresh timestamps: appsrc stamps it with this pipeline's running time.
        GstBuffer* copy = gst_buffer_copy(buffer);
        // Cleared timestamps make appsrc's do-timestamp stamp the buffer with this pipeline's
        // running time instead of the capture pipeline's.
        GST_BUFFER_PTS(copy) = GST_BUFFER_DTS(copy) = GST_BUFFER_DURATION(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(appsrc), copy);
        ++frames;
        recent.push_back(now);
        while (!recent.empty() && recent.front() < now - 1'000'000) recent.pop_front();
    }

    void updateScaleLocked()
    {
        if (kind != MediaKind::video || !caps || !scaler) return;
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        int w = 0, h = 0;
        if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h)) return;
        // Halves, rounds, doubles, so the size is even and at least 16: 1366 wide at scale 3 gives
        // 455.33 / 2 = 227.67, rounded to 228, so 456.
        outWidth = std::max(16, static_cast<int>(std::lround(w / scale / 2)) * 2);
        outHeight = std::max(16, static_cast<int>(std::lround(h / scale / 2)) * 2);
        GstCaps* out = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, outWidth, "height", G_TYPE_INT,
                                           outHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        g_object_set(scaler, "caps", out, nullptr);
        gst_caps_unref(out);
    }

    std::mutex mutex;
    MediaKind kind;
    GstElement* appsrc = nullptr;
    GstElement* scaler = nullptr;
    GstCaps* caps = nullptr;
    FramePacer pacer;
    double scale = 1.0;
    std::uint64_t frames = 0;
    std::deque<gint64> recent;
    int outWidth = 0, outHeight = 0;
};

GstRtpSender::GstRtpSender(GstElement* pipeline, GstElement* webrtc, std::shared_ptr<MediaStreamTrack> track,
                           std::shared_ptr<MediaStream> stream)
    : pipeline_(GST_ELEMENT(gst_object_ref(pipeline))),
      webrtc_(GST_ELEMENT(gst_object_ref(webrtc))),
      kind_(track->kind()),
      track_(std::move(track)),
      stream_(std::move(stream)),
      feed_(std::make_shared<Feed>(kind_)),
      parameters_{{RtpEncodingParameters{}}},
      ssrc_(randomSsrc())
{
    attachTrack();
}

// remove() runs before the pipeline and webrtcbin references are dropped because it still uses
// both.
GstRtpSender::~GstRtpSender()
{
    remove();
    gst_object_unref(webrtc_);
    gst_object_unref(pipeline_);
}

void GstRtpSender::attachTrack()
{
    auto local = std::dynamic_pointer_cast<GstLocalTrack>(track_);
    if (!local) throw RtcError("only captured tracks can be sent");
    hub_ = local->hub();
    std::weak_ptr<Feed> feed = feed_;
    // The hub callback holds only a weak Feed, so a sample arriving after the sender is gone is
    // ignored.
    consumerId_ = hub_->add([feed](GstSample* sample) {
        if (auto f = feed.lock()) f->push(sample);
    });
}

void GstRtpSender::detachTrack()
{
    if (hub_) hub_->remove(consumerId_);
    hub_.reset();
}

// All checks come before the old track is detached, so a refused track leaves the current one
// sending; a null track just stops the samples.
QCoro::Task<> GstRtpSender::replaceTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (removed_) throw RtcError("sender was removed");
    if (track && track->kind() != kind_) throw RtcError("replaceTrack: the new track is of another kind");
    if (track && !std::dynamic_pointer_cast<GstLocalTrack>(track)) throw RtcError("only captured tracks can be sent");
    detachTrack();
    track_ = std::move(track);
    if (track_) attachTrack();
    co_return;
}

RtpParameters GstRtpSender::parameters() const
{
    return parameters_;
}

// Every encoding is validated before anything is assigned, so a refused call changes nothing; the
// encoding count is fixed at one by the constructor.
QCoro::Task<> GstRtpSender::setParameters(RtpParameters parameters)
{
    if (removed_) throw RtcError("sender was removed");
    if (parameters.encodings.size() != parameters_.encodings.size())
        throw RtcError("setParameters: the number of encodings cannot change");
    for (const auto& e : parameters.encodings) {
        if (e.maxBitrate && *e.maxBitrate <= 0) throw RtcError("setParameters: maxBitrate must be positive");
        if (e.minBitrate && *e.minBitrate < 0) throw RtcError("setParameters: minBitrate must not be negative");
        if (e.minBitrate && e.maxBitrate && *e.minBitrate > *e.maxBitrate)
            throw RtcError("setParameters: minBitrate above maxBitrate");
        if (e.maxFramerate && !(*e.maxFramerate > 0)) throw RtcError("setParameters: maxFramerate must be positive");
        if (e.scaleResolutionDownBy && !(*e.scaleResolutionDownBy >= 1.0))
            throw RtcError("setParameters: scaleResolutionDownBy must be at least 1");
    }
    parameters_ = std::move(parameters);
    applyParameters();
    co_return;
}

// Before link() encoder_ is null and only pacing and scale are stored; link() calls this again
// once the encoder exists.
void GstRtpSender::applyParameters()
{
    const RtpEncodingParameters& e = parameters_.encodings.front();
    feed_->configure(e.maxFramerate.value_or(0), e.scaleResolutionDownBy.value_or(1.0));
    if (!encoder_) return;
    if (kind_ == MediaKind::video) {
        // maxBitrate is in bits per second and x264enc takes kbps: 2,500,000 gives 2500; 50,000
        // gives 50, raised to 100.
        const int kbps = e.maxBitrate ? std::clamp(*e.maxBitrate / 1000, 100, 2'000'000) : defaultVideoKbps;
        g_object_set(encoder_, "bitrate", static_cast<guint>(kbps), nullptr);
    } else {
        // Opus takes bits per second directly, clamped to 4000…650,000.
        const int bps = e.maxBitrate ? std::clamp(*e.maxBitrate, 4000, 650'000) : defaultAudioBps;
        g_object_set(encoder_, "bitrate", bps, nullptr);
    }
}

int GstRtpSender::mlineIndex() const
{
    if (!transceiver_) return -1;
    // webrtcbin reports G_MAXUINT until the transceiver has an m-line.
    guint index = G_MAXUINT;
    g_object_get(transceiver_, "mlineindex", &index, nullptr);
    return index == G_MAXUINT ? -1 : static_cast<int>(index);
}

void GstRtpSender::link(int payloadType)
{
    if (removed_) throw RtcError("sender was removed");
    // A second call on a linked sender does nothing and keeps the first payload type.
    if (pad_) return;
    payloadType_ = payloadType;
    std::vector<GstElement*> chain;
    GstElement* appsrc = makeElement("appsrc");
    // A live appsrc that stamps buffers itself; the queue is capped at two buffers and leaks
    // instead of growing when the encoder falls behind.
    g_object_set(appsrc, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-buffers", guint64(2),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(appsrc), "leaky-type", "downstream");
    chain.push_back(appsrc);
    GstElement* scaler = nullptr;
    if (kind_ == MediaKind::video) {
        chain.push_back(makeElement("videoscale"));
        scaler = makeElement("capsfilter");
        chain.push_back(scaler);
        encoder_ = makeElement("x264enc");
        gst_util_set_object_arg(G_OBJECT(encoder_), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder_), "speed-preset", "ultrafast");
        g_object_set(encoder_, "key-int-max", 120u, nullptr);
        // x264enc applies its own property defaults over the preset and tune (trellis on: a fifth of
        // the host's CPU in a profile); these are what ultrafast and zerolatency mean.
        g_object_set(encoder_, "trellis", FALSE, "sliced-threads", TRUE, "rc-lookahead", 0, "sync-lookahead", 0, nullptr);
        chain.push_back(encoder_);
        GstElement* profile = makeElement("capsfilter");
        GstCaps* h264 = gst_caps_from_string("video/x-h264,profile=constrained-baseline");
        g_object_set(profile, "caps", h264, nullptr);
        gst_caps_unref(h264);
        chain.push_back(profile);
        GstElement* pay = makeElement("rtph264pay");
        // config-interval −1 repeats SPS and PPS with every key frame, so a receiver joining late
        // can decode.
        g_object_set(pay, "config-interval", -1, "pt", guint(payloadType), "ssrc", ssrc_, nullptr);
        gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");
        chain.push_back(pay);
    } else {
        chain.push_back(makeElement("audioconvert"));
        chain.push_back(makeElement("audioresample"));
        encoder_ = makeElement("opusenc");
        chain.push_back(encoder_);
        GstElement* pay = makeElement("rtpopuspay");
        g_object_set(pay, "pt", guint(payloadType), "ssrc", ssrc_, nullptr);
        chain.push_back(pay);
    }
    // The same caps pin the payloader output, ask webrtcbin for the pad and become the
    // transceiver's codec preferences.
    GstCaps* caps = codecCaps(kind_, payloadType, ssrc_);
    GstElement* rtpFilter = makeElement("capsfilter");
    g_object_set(rtpFilter, "caps", caps, nullptr);
    chain.push_back(rtpFilter);

    for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline_), e);
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        // On failure elements_ takes the chain so remove() can take the elements back out of the
        // pipeline; remove() leaves the sender removed.
        if (!gst_element_link(chain[i], chain[i + 1])) {
            gst_caps_unref(caps);
            elements_ = chain;
            encoder_ = nullptr;
            remove();
            throw RtcError("cannot link the sending branch");
        }
    }
    GstPadTemplate* templ = gst_element_get_pad_template(webrtc_, "sink_%u");
    pad_ = gst_element_request_pad(webrtc_, templ, nullptr, caps);
    if (!pad_) {
        gst_caps_unref(caps);
        elements_ = chain;
        remove();
        throw RtcError("webrtcbin gave no sink pad");
    }
    // The stream id travels as a=msid, so the peer groups this stream's tracks again.
    if (stream_) g_object_set(pad_, "msid", stream_->id().c_str(), nullptr);
    // g_object_get returns a reference to the transceiver, released in remove().
    g_object_get(pad_, "transceiver", &transceiver_, nullptr);
    g_object_set(transceiver_, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "do-nack", TRUE,
                 "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    GstPad* src = gst_element_get_static_pad(rtpFilter, "src");
    const GstPadLinkReturn linked = gst_pad_link(src, pad_);
    gst_object_unref(src);
    elements_ = chain;
    if (linked != GST_PAD_LINK_OK) {
        remove();
        throw RtcError("cannot link the sending branch to webrtcbin");
    }
    // The capture thread can push only after the whole chain is linked to webrtcbin; elements
    // start downstream first.
    feed_->attach(appsrc, scaler);
    applyParameters();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) gst_element_sync_state_with_parent(*it);
}

// Order matters: the hub and Feed are cut first so the capture thread stops pushing, then elements
// are locked and set to NULL so a pipeline state change cannot restart them, and only then
// unlinked and removed.
void GstRtpSender::remove()
{
    if (removed_) return;
    removed_ = true;
    detachTrack();
    feed_->detach();
    if (transceiver_) {
        g_object_set(transceiver_, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
        gst_object_unref(std::exchange(transceiver_, nullptr));
    }
    for (GstElement* e : elements_) {
        gst_element_set_locked_state(e, TRUE);
        gst_element_set_state(e, GST_STATE_NULL);
    }
    if (pad_) {
        if (GstPad* peer = gst_pad_get_peer(pad_)) {
            gst_pad_unlink(peer, pad_);
            gst_object_unref(peer);
        }
        gst_element_release_request_pad(webrtc_, pad_);
        gst_object_unref(std::exchange(pad_, nullptr));
    }
    for (GstElement* e : elements_) gst_bin_remove(GST_BIN(pipeline_), e);
    elements_.clear();
    encoder_ = nullptr;
}

// Prunes under the Feed's lock, since push() appends to the same deque on the capture thread.
GstRtpSender::Counters GstRtpSender::counters() const
{
    std::lock_guard lock(feed_->mutex);
    const gint64 now = g_get_monotonic_time();
    auto& recent = feed_->recent;
    while (!recent.empty() && recent.front() < now - 1'000'000) recent.pop_front();
    return {feed_->frames, feed_->outWidth, feed_->outHeight, static_cast<double>(recent.size())};
}

}  // namespace pv::gst
