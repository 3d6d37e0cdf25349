#pragma once

#include "app/services/webrtc/gst_local_track.h"
#include "app/services/webrtc/gst_support.h"
#include "app/services/webrtc/media_stream.h"
#include "app/services/webrtc/rtp_sender.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace pv::gst {

// The RTP caps the layer offers and answers with for a kind: H.264 (packetization mode 1,
// no profile pinned: x264 signals its level in-band) or Opus, with a payload type and optionally the sending SSRC.
GstCaps* codecCaps(MediaKind kind, int payloadType, std::optional<std::uint32_t> ssrc = std::nullopt);
const char* encodingName(MediaKind kind);

// Sends one local track through webrtcbin: appsrc ! (videoscale ! capsfilter ! x264enc ! rtph264pay
// | audioconvert ! audioresample ! opusenc ! rtpopuspay) ! webrtcbin.sink_%u.
// Encoding parameters map onto the running branch: max bitrate → encoder bitrate, max frame rate →
// frames dropped before encoding, scale-down → the scaler's output size. The minimum bitrate is
// kept and reported but has no effect (x264 and Opus take one target rate).
// Main thread only; the branch exists between link() and unlink()/close().
class GstRtpSender final : public RtpSender {
public:
    GstRtpSender(GstElement* pipeline, GstElement* webrtc, std::shared_ptr<MediaStreamTrack> track,
                 std::shared_ptr<MediaStream> stream);
    ~GstRtpSender() override;

    std::shared_ptr<MediaStreamTrack> track() const override { return track_; }
    MediaKind kind() const override { return kind_; }
    QCoro::Task<> replaceTrack(std::shared_ptr<MediaStreamTrack> track) override;
    RtpParameters parameters() const override;
    QCoro::Task<> setParameters(RtpParameters parameters) override;

    const std::shared_ptr<MediaStream>& stream() const { return stream_; }
    bool isLinked() const { return pad_ != nullptr; }
    bool isRemoved() const { return removed_; }
    std::optional<int> payloadType() const { return payloadType_; }
    std::uint32_t ssrc() const { return ssrc_; }
    // The transceiver's m-line index, or -1 before negotiation.
    int mlineIndex() const;

    // Builds the branch with this payload type and attaches it to a new webrtcbin transceiver
    // (send-only, NACK on). Throws RtcError.
    void link(int payloadType);
    // Stops sending: the transceiver becomes inactive and the branch goes. Idempotent.
    void remove();

    // What the layer measured on the encoded side (for statistics).
    struct Counters {
        std::uint64_t framesSent = 0;  // frames handed to the encoder
        int width = 0, height = 0;     // encoder input size
        double framesPerSecond = 0;    // over the last second
    };
    Counters counters() const;

private:
    struct Feed;
    void attachTrack();
    void detachTrack();
    void applyParameters();

    GstElement* pipeline_;
    GstElement* webrtc_;
    MediaKind kind_;
    std::shared_ptr<MediaStreamTrack> track_;
    std::shared_ptr<MediaStream> stream_;
    std::shared_ptr<Feed> feed_;
    std::uint64_t consumerId_ = 0;
    std::shared_ptr<SampleHub> hub_;
    RtpParameters parameters_;
    std::optional<int> payloadType_;
    std::uint32_t ssrc_;
    std::vector<GstElement*> elements_;  // owned by the pipeline
    GstElement* encoder_ = nullptr;
    GstPad* pad_ = nullptr;  // webrtcbin request pad
    GstWebRTCRTPTransceiver* transceiver_ = nullptr;
    bool removed_ = false;
};

}  // namespace pv::gst
