// The signaling listener, the peer connection and the wiring of its channels.
#include "app/services/session/session_engine.h"

#include "app/protocol/bye_message.h"
#include "app/protocol/ice_message.h"
#include "app/protocol/sdp_codecs.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/signaling/signaling_link.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {

// This prefers the ICE servers from the last signaling registration and falls back to the
// configured defaults before any registration.
IceConfig SessionEngine::currentIceConfig() const
{
    const auto& registered = s_.signaling.lastRegistered();
    return registered ? registered->ice : options_.defaultIce;
}

// Both roles pass the controller's key first to fingerprint, so the two peers compute the same
// fingerprint and users can compare it.
void SessionEngine::deriveCipher(bool isController)
{
    cipher_.emplace(s_.crypto.deriveSessionCipher(isController, identity_.keyPair, identity_.ownId, state_.remote.pvId,
                                                  remotePublicKey_, nonce_));
    const Bytes& own = identity_.keyPair.publicKey;
    state_.fingerprint =
        isController ? s_.crypto.fingerprint(own, remotePublicKey_) : s_.crypto.fingerprint(remotePublicKey_, own);
}

// Dropping any earlier connection first means repeated calls never deliver a message twice.
void SessionEngine::listen()
{
    stopListening();
    signalingConnection_ = connect(&s_.signaling, &SignalingLink::messageReceived, this,
                                   [this](const std::shared_ptr<const SignalingMessage>& message) {
                                       if (message) onSignalingMessage(*message);
                                   });
}

void SessionEngine::stopListening()
{
    disconnect(signalingConnection_);
    signalingConnection_ = {};
}

// Every message is matched to this session by request id; messages for other requests are ignored.
void SessionEngine::onSignalingMessage(const SignalingMessage& message)
{
    if (disposed_) return;
    if (const auto* answer = message.as<AnswerMessage>()) {
        // Only a controller waits for answers, so a host ignores any answer that happens to carry
        // its request id.
        if (answer->req != state_.requestId || state_.role != SessionRole::client) return;
        if (pendingAnswer_) pendingAnswer_->complete(AnswerOutcome{.answer = *answer, .error = std::nullopt});
    } else if (const auto* error = message.as<ErrorMessage>()) {
        if (error->req != state_.requestId) return;
        // An error that arrives before the answer ends the wait in startAsClient; any later error
        // fails the running session directly.
        if (pendingAnswer_ && !pendingAnswer_->isComplete()) {
            pendingAnswer_->complete(AnswerOutcome{.answer = std::nullopt, .error = *error});
        } else {
            state_.errorCode = error->code;
            fail(error->code);
        }
    } else if (const auto* sdp = message.as<SdpMessage>()) {
        if (sdp->req == state_.requestId) onRemoteDescription(sdp->desc);
    } else if (const auto* ice = message.as<IceMessage>()) {
        if (ice->req != state_.requestId || !pc_) return;
        IceCandidate candidate;
        candidate.candidate = ice->cand.candidate;
        candidate.sdpMid = ice->cand.sdpMid.value_or("");
        // A candidate without a line index is passed on as -1.
        candidate.sdpMLineIndex = static_cast<int>(ice->cand.sdpMLineIndex.value_or(-1));
        addRemoteCandidate(std::move(candidate));
    } else if (const auto* bye = message.as<ByeMessage>()) {
        if (bye->req != state_.requestId) return;
        // The first reason is kept once the session is final, but end is still called every time.
        if (!isFinal(state_.phase)) state_.endReason = bye->reason;
        end(bye->reason, false);
    }
}

// The caller does not await this task, so each await re-checks that both the engine and the
// connection still exist.
QCoro::Task<> SessionEngine::onRemoteDescription(SdpMessage::Description description)
{
    if (!pc_) co_return;
    QPointer<SessionEngine> self(this);
    QPointer<PeerConnection> pc(pc_.get());
    try {
        SessionDescription remote{description.type, description.sdp};
        co_await pc->setRemoteDescription(std::move(remote));
        // An answer, even one that fails to apply, tells the renegotiation logic that its offer
        // was answered.
        if (self && description.type == "answer") renegotiationAnswered();
        // Only the host answers offers; a controller that receives an offer just applies it.
        if (!self || !pc || description.type != "offer" || state_.role != SessionRole::host) co_return;
        // Later offers (the controller adding its camera or microphone) are answered the same way.
        const SessionDescription answer = co_await pc->createAnswer();
        if (!self || !pc) co_return;
        co_await pc->setLocalDescription(answer);
        if (!self || !pc) co_return;
        SdpMessage reply;
        reply.req = state_.requestId;
        reply.to = state_.remote.pvId;
        reply.desc = {answer.type, preferH264(answer.sdp)};
        s_.signaling.send(reply);
    } catch (const std::exception& e) {
        if (!self) co_return;
        log(std::string("remote description failed: ") + e.what());
        if (description.type == "answer") renegotiationAnswered();
    }
}

// A failure to add a candidate is logged only and never ends the session.
QCoro::Task<> SessionEngine::addRemoteCandidate(IceCandidate candidate)
{
    QPointer<SessionEngine> self(this);
    QPointer<PeerConnection> pc(pc_.get());
    try {
        co_await pc->addIceCandidate(std::move(candidate));
    } catch (const std::exception& e) {
        if (self) log(std::string("addCandidate failed: ") + e.what());
    }
}

// Builds the connection from the current ICE servers with unified-plan and max-bundle, then routes
// its events back into the engine.
void SessionEngine::createPeerConnection()
{
    remoteRenderer();
    Json servers = Json::array();
    for (const Json& server : ice_.iceServers) servers.push_back(server);
    const Json configuration{{"iceServers", servers},
                             {"sdpSemantics", "unified-plan"},
                             {"iceTransportPolicy", "all"},
                             {"bundlePolicy", "max-bundle"}};
    // DTLS-SRTP key agreement is always on in the WebRTC layer; there is no constraint to pass.
    pc_ = s_.rtc.createPeerConnection(RtcConfiguration::fromJson(configuration));

    connect(pc_.get(), &PeerConnection::iceCandidate, this, [this](const IceCandidate& candidate) {
        // Empty candidate strings are never sent, and no candidate is sent before the remote peer
        // id is known.
        if (candidate.candidate.empty() || state_.remote.pvId.empty()) return;
        IceMessage message;
        message.req = state_.requestId;
        message.to = state_.remote.pvId;
        message.cand = {candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex};
        s_.signaling.send(message);
    });
    connect(pc_.get(), &PeerConnection::track, this, &SessionEngine::onTrack);
    // On the host, removing the controller's video clears the camera view.
    connect(pc_.get(), &PeerConnection::trackRemoved, this, [this](const std::shared_ptr<MediaStreamTrack>& track) {
        if (state_.role != SessionRole::host || !track || track->kind() != MediaKind::video) return;
        if (cameraRenderer_) cameraRenderer_->setStream(nullptr);
        notify();
    });
    connect(pc_.get(), &PeerConnection::connectionStateChanged, this, &SessionEngine::onConnectionState);
    connect(pc_.get(), &PeerConnection::dataChannel, this, &SessionEngine::onDataChannel);
}

void SessionEngine::onTrack(const std::shared_ptr<MediaStreamTrack>& track,
                            const std::vector<std::shared_ptr<MediaStream>>& streams)
{
    // Only video tracks that belong to a stream are shown; audio goes no further here.
    if (!track || track->kind() != MediaKind::video || streams.empty()) return;
    // The host shows the controller's camera; the controller shows the host's screen.
    if (state_.role == SessionRole::host)
        cameraRenderer().setStream(streams.front());
    else
        remoteRenderer().setStream(streams.front());
    notify();
}

// For example, a drop from connected sets reconnecting and starts a reconnectGrace timer that ends
// the session as "network". Reaching connected again cancels the timer.
void SessionEngine::onConnectionState(PeerConnectionState pcState)
{
    log("pc state " + std::string(toString(pcState)));
    switch (pcState) {
        case PeerConnectionState::disconnected:
            if (state_.phase != SessionPhase::connected) return;
            setPhase(SessionPhase::reconnecting);
            reconnectTimer_ = s_.clock.singleShot(reconnectGrace, this, [this] { end("network", false); });
            // Only the controller restarts ICE; the host waits for the new offer.
            if (state_.role == SessionRole::client && pc_) pc_->restartIce();
            return;
        case PeerConnectionState::connected:
            reconnectTimer_.reset();
            if (state_.phase == SessionPhase::connected || isFinal(state_.phase)) return;
            // connectedAt keeps the first connection time, so a reconnect does not reset it.
            if (!state_.connectedAt) state_.connectedAt = s_.clock.now();
            setPhase(SessionPhase::connected);
            startControlWatch();
            startStatistics();
            startClipboardSync();
            return;
        case PeerConnectionState::failed:
            // A failure while the controller is reconnecting retries ICE again; the grace timer
            // still bounds how long this can go on.
            if (state_.role == SessionRole::client && state_.phase == SessionPhase::reconnecting) {
                if (pc_) pc_->restartIce();
                return;
            }
            end("network", false);
            return;
        case PeerConnectionState::newState:
        case PeerConnectionState::connecting:
        case PeerConnectionState::closed:
            return;
    }
}

// Channels with any other label are ignored and never wired.
void SessionEngine::onDataChannel(std::shared_ptr<DataChannel> channel)
{
    if (!channel) return;
    const std::string label = channel->label();
    if (label == "control")
        control_ = std::move(channel);
    else if (label == "files")
        files_ = std::move(channel);
    else if (label == "stats")
        stats_ = std::move(channel);
    else
        return;
    wireChannels();
}

// wiredControl_ makes this idempotent, so calling it again for the same control channel never
// connects its signals twice.
void SessionEngine::wireChannels()
{
    if (control_ && wiredControl_ != control_.get()) {
        wiredControl_ = control_.get();
        connect(control_.get(), &DataChannel::messageReceived, this,
                [this](const QByteArray& frame, bool) { onControlFrame(frame); });
        connect(control_.get(), &DataChannel::stateChanged, this, &SessionEngine::onControlState);
        // A channel the peer opened usually arrives open, without a later state change.
        if (control_->state() == DataChannelState::open) onControlState(DataChannelState::open);
    }
    // The file transfer is attached once, and only when both the "files" channel and the cipher
    // exist.
    if (files_ && cipher_ && !fileTransfer_) attachFileTransfer();
    // Nothing listens on "stats": only the host sends there.
}

void SessionEngine::onControlState(DataChannelState channelState)
{
    const bool open = channelState == DataChannelState::open;
    if (state_.controlOpen != open) {
        state_.controlOpen = open;
        notify();
    }
    log(std::string(sessionRoleName(state_.role)) + ": control channel " + std::string(toString(channelState)));
    // On open, the host pushes its state and the controller sends "hello". That hello makes the
    // host send its state once more.
    if (!open || isFinal(state_.phase)) return;
    if (state_.role == SessionRole::host)
        sendHostState();
    else
        sendControl(Json{{"t", "hello"}});
}

// If the control channel is still closed controlWatchDelay after connecting, this only logs and
// notifies; it does not end the session.
void SessionEngine::startControlWatch()
{
    state_.controlWatchDone = false;
    controlWatch_ = s_.clock.singleShot(controlWatchDelay, this, [this] {
        state_.controlWatchDone = true;
        if (state_.phase == SessionPhase::connected && !state_.controlOpen) {
            std::string rights;
            for (const SessionRight right : state_.rights) {
                if (!rights.empty()) rights += ",";
                rights += sessionRightName(right);
            }
            log(std::string(sessionRoleName(state_.role)) + ": control channel still not open " +
                std::to_string(controlWatchDelay.count()) + " s after connection (rights=" + rights + ")");
        }
        notify();
    });
}

}  // namespace pv
