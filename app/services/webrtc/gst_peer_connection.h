#pragma once

#include <QObject>

#include "app/engine/clock.h"
#include "app/services/webrtc/connection_liveness.h"
#include "app/services/webrtc/gst_data_channel.h"
#include "app/services/webrtc/gst_remote_track.h"
#include "app/services/webrtc/gst_rtp_sender.h"
#include "app/services/webrtc/gst_stats.h"
#include "app/services/webrtc/gst_support.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/services/webrtc/sdp_media.h"

#include <gst/webrtc/webrtc.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pv::gst {

// A peer connection on one GStreamer pipeline around webrtcbin, with the sending and receiving
// branches of its media.
//
// What webrtcbin cannot do and how this class answers it:
// - ICE restart: webrtcbin ignores it (same credentials). restartIce() logs and does nothing;
//   recovering a dead path takes a new peer connection.
// - Peer loss: webrtcbin stays "connected" when the peer vanishes and stays "new" when relay
//   credentials are wrong. Both ends run a heartbeat (a pre-negotiated unordered data channel, id
//   1000, one 9-byte ping per second, answered at once); ConnectionLiveness turns silence into
//   "disconnected" then "failed", and a missed connect deadline into "failed". The heartbeat's
//   round trip is the pair's currentRoundTripTime.
// - Payload types: the answering side links its senders with the payload types of the remote offer.
// - No congestion control: the sender's bitrate is what setParameters sets.
// - Messages above 64 KiB are refused by webrtcbin: send() throws before trying.
//
// Threads: webrtcbin calls back on its own thread and on streaming threads; each callback copies
// what it needs and posts it to the main thread through the gate. Nothing waits on a GstPromise.
class GstPeerConnection final : public PeerConnection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GstPeerConnection)
public:
    static constexpr int heartbeatChannelId = 1000;

    // Throws RtcError for an unusable configuration. `playAudio`: received audio goes to PulseAudio.
    GstPeerConnection(const RtcConfiguration& configuration, Clock& clock, bool playAudio);
    ~GstPeerConnection() override;

    std::shared_ptr<DataChannel> createDataChannel(const std::string& label, DataChannelInit init) override;
    void addReceiveOnlyTransceiver(MediaKind kind) override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;
    void restartIce() override;
    std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                        std::shared_ptr<MediaStream> stream) override;
    void removeTrack(const std::shared_ptr<RtpSender>& sender) override;
    std::vector<std::shared_ptr<RtpSender>> senders() const override;
    QCoro::Task<std::vector<StatsReport>> getStats() override;
    PeerConnectionState connectionState() const override { return liveness_->state(); }
    QCoro::Task<> close() override;

private:
    friend class GstPeerConnectionProbe;  // tests: a peer that vanishes; the channels and tracks made

    // What the static GLib handlers get instead of `this` (see HandlerData).
    struct Extra {
        bool playAudio = false;
    };
    using Data = HandlerData<GstPeerConnection, Extra>;

    template <typename T>
    Pending<T> newOperation();
    QCoro::Task<SessionDescription> createDescription(const char* signal, const char* field);
    QCoro::Task<> setDescription(const char* signal, SessionDescription description);
    void linkPendingSenders(const std::vector<SdpMedia>* offer);
    int freePayloadType();
    void heartbeat();
    void onHeartbeatMessage(const QByteArray& data);
    void remoteDescriptionApplied();
    void addRemoteTrack(std::shared_ptr<RemoteFeed> feed, int mline);
    LayerStats layerStats() const;
    void shutDown();

    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data);
    static void onConnectionState(GObject*, GParamSpec*, gpointer data);
    static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data);
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data);

    Clock& clock_;
    bool playAudio_;
    std::shared_ptr<Gate> gate_;
    ElementPtr pipeline_;
    GstElement* webrtc_ = nullptr;  // owned by the pipeline
    std::vector<gulong> handlers_;  // on webrtc_
    ConnectionLiveness* liveness_;
    std::vector<std::shared_ptr<GstDataChannel>> channels_;
    std::shared_ptr<GstDataChannel> heartbeat_;
    std::unique_ptr<Timer> heartbeatTimer_;
    std::optional<double> roundTripTime_;
    std::vector<std::shared_ptr<GstRtpSender>> senders_;
    std::vector<std::shared_ptr<GstRemoteTrack>> remoteTracks_;
    std::map<std::string, std::shared_ptr<MediaStream>> remoteStreams_;
    PendingOperations pending_;
    std::set<int> payloadTypes_;
    std::vector<SdpMedia> localMedia_, remoteMedia_;
    bool hasLocal_ = false, hasRemote_ = false;
    bool closed_ = false;
    bool frozen_ = false;
};

}  // namespace pv::gst
