#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/services/webrtc/data_channel.h"
#include "app/services/webrtc/media_stream.h"
#include "app/services/webrtc/rtp_sender.h"

#include <memory>
#include <vector>

namespace pv {

// One WebRTC peer connection (unified plan, max-bundle, DTLS-SRTP). Main thread only: every
// signal is emitted there; asynchronous operations complete there and throw RtcError on failure.
// Destroying it closes it. Channels, senders and remote tracks it handed out stay valid objects
// after close (closed / ended).
class PeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PeerConnection() override = default;

    virtual std::shared_ptr<DataChannel> createDataChannel(const std::string& label, DataChannelInit init) = 0;
    // A receive-only transceiver: the offer asks the peer to send this kind of media.
    virtual void addReceiveOnlyTransceiver(MediaKind kind) = 0;

    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> addIceCandidate(IceCandidate candidate) = 0;
    // Asks for new ICE credentials at the next offer. Implementations that cannot restart ICE say so
    // in their own documentation; liveness is reported through connectionStateChanged either way.
    virtual void restartIce() = 0;

    // Sends `track` as part of `stream`. The media flows once the connection is (re)negotiated.
    virtual std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                std::shared_ptr<MediaStream> stream) = 0;
    // Stops sending; the peer sees the track end after renegotiation.
    virtual void removeTrack(const std::shared_ptr<RtpSender>& sender) = 0;
    virtual std::vector<std::shared_ptr<RtpSender>> senders() const = 0;

    virtual QCoro::Task<std::vector<StatsReport>> getStats() = 0;
    virtual PeerConnectionState connectionState() const = 0;
    // Idempotent: closes every channel, stops sending and receiving; state "closed".
    virtual QCoro::Task<> close() = 0;

signals:
    void iceCandidate(const pv::IceCandidate& candidate);
    // A remote track arrived; `streams` are the streams the peer put it in (may be empty).
    void track(std::shared_ptr<pv::MediaStreamTrack> track, std::vector<std::shared_ptr<pv::MediaStream>> streams);
    void trackRemoved(std::shared_ptr<pv::MediaStreamTrack> track);
    void connectionStateChanged(pv::PeerConnectionState state);
    // A channel the peer opened.
    void dataChannel(std::shared_ptr<pv::DataChannel> channel);
};

}  // namespace pv
