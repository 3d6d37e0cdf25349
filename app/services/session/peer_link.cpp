/*
 * Builds and tears down the session's peer connection and routes what it produces. Local ICE
 * candidates and descriptions go out through the signaling link. Remote descriptions and
 * candidates come in through applyRemoteDescription and addRemoteCandidate. The three data
 * channels, whether made here or announced by the other side, are kept by label, and the control
 * one is handed to the control channel. setSide must come before create(), because the
 * connection's handlers dereference side_ unchecked. Connection states drive the session phase in
 * SessionCore, arming a reconnect grace on disconnect and a control-channel watch on connect;
 * clean-up runs stopTimers, closeChannels, then close.
 */
#include "app/services/session/peer_link.h"

#include "app/protocol/ice_message.h"
#include "app/protocol/sdp_codecs.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/session_core.h"
#include "app/services/session/session_side.h"
#include "app/services/signaling/signaling_link.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

// Closes and then drops a peer connection that the session no longer holds.
QCoro::Task<> closePeer(std::unique_ptr<PeerConnection> pc)
{
    // The coroutine owns the connection, so it stays alive until close finishes and is destroyed
    // when the task ends, whether close succeeded or threw.
    try {
        co_await pc->close();
    } catch (const std::exception&) {
        // closing is best effort
    }
}

}  // namespace

PeerLink::PeerLink(SessionCore& core, ControlChannel& control, QObject* parent)
    : QObject(parent), core_(core), control_(control)
{
}

PeerLink::~PeerLink()
{
    dropConnection();
}

void PeerLink::dropConnection()
{
    // With no connection (before create, or after close moved it away) there is nothing to do. The
    // signals aimed at this link are cut before the reset, so a state change or candidate emitted
    // while the connection is destroyed does not reach these handlers.
    if (!pc_) return;
    // Destroying the connection closes it, without waiting for the event loop.
    pc_->disconnect(this);
    pc_.reset();
}

void PeerLink::create(const IceConfig& ice)
{
    core_.remoteRenderer();
    // The configured servers are copied into a fresh array, empty when none are set. Max-bundle
    // puts every media and data stream on one transport.
    Json servers = Json::array();
    for (const Json& server : ice.iceServers) servers.push_back(server);
    const Json configuration{{"iceServers", servers},
                             {"sdpSemantics", "unified-plan"},
                             {"iceTransportPolicy", "all"},
                             {"bundlePolicy", "max-bundle"}};
    // DTLS-SRTP key agreement is always on in the WebRTC layer; there is no constraint to pass.
    pc_ = core_.services.rtc.createPeerConnection(RtcConfiguration::fromJson(configuration));

    // A candidate is sent only once there is a remote id to address, and an empty candidate string
    // is dropped. Each message carries the session's request id.
    connect(pc_.get(), &PeerConnection::iceCandidate, this, [this](const IceCandidate& candidate) {
        if (candidate.candidate.empty() || core_.state.remote.pvId.empty()) return;
        IceMessage message;
        message.req = core_.state.requestId;
        message.to = core_.state.remote.pvId;
        message.cand = {candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex};
        core_.services.signaling.send(message);
    });
    connect(pc_.get(), &PeerConnection::track, this,
            [this](const std::shared_ptr<MediaStreamTrack>& track,
                   const std::vector<std::shared_ptr<MediaStream>>& streams) {
                // Only a video track that arrives with a stream is shown; the side gets the
                // track's first stream. Audio tracks are not handled here.
                if (!track || track->kind() != MediaKind::video || streams.empty()) return;
                side_->showRemoteVideo(streams.front());
            });
    connect(pc_.get(), &PeerConnection::trackRemoved, this, [this](const std::shared_ptr<MediaStreamTrack>& track) {
        // Only the removal of a video track is reported to the side.
        if (track && track->kind() == MediaKind::video) side_->remoteVideoRemoved();
    });
    connect(pc_.get(), &PeerConnection::connectionStateChanged, this, &PeerLink::onConnectionState);
    connect(pc_.get(), &PeerConnection::dataChannel, this, &PeerLink::onDataChannel);
}

// Control and files are ordered with no retransmit limit; the answering side receives the same
// labels through onDataChannel instead.
void PeerLink::createChannels()
{
    // Pointer and keys go ahead of file data where the connection weighs its channels.
    controlChannel_ = pc_->createDataChannel(
        "control",
        DataChannelInit{.ordered = true, .maxRetransmits = std::nullopt, .priority = DataChannelPriority::high});
    files_ = pc_->createDataChannel(
        "files",
        DataChannelInit{.ordered = true, .maxRetransmits = std::nullopt, .priority = DataChannelPriority::veryLow});
    // Stats is unordered, so a later sample may arrive before an earlier one.
    stats_ = pc_->createDataChannel("stats", DataChannelInit{.ordered = false, .maxRetransmits = std::nullopt});
    wireChannels();
    // These transceivers give the offer a video and an audio section without this side sending any
    // media of its own.
    pc_->addReceiveOnlyTransceiver(MediaKind::video);
    pc_->addReceiveOnlyTransceiver(MediaKind::audio);
}

void PeerLink::sendDescription(const SessionDescription& description)
{
    SdpMessage message;
    message.req = core_.state.requestId;
    message.to = core_.state.remote.pvId;
    // Only the sent copy is rewritten by preferH264; the local connection keeps the description it
    // was given, as the answer path below shows.
    message.desc = {description.type, preferH264(description.sdp)};
    core_.services.signaling.send(message);
}

// The link or the connection can be destroyed at any co_await, so both QPointers are checked after
// each suspension. pc is guarded separately because close or dropConnection can remove the
// connection while the link lives.
QCoro::Task<> PeerLink::applyRemoteDescription(SdpMessage::Description description)
{
    if (!pc_) co_return;
    QPointer<PeerLink> self(this);
    QPointer<PeerConnection> pc(pc_.get());
    try {
        SessionDescription remote{description.type, description.sdp};
        co_await pc->setRemoteDescription(std::move(remote));
        // The settled signal fires here on success and in the catch on failure, so whoever holds
        // back the next offer is released either way.
        if (self && description.type == "answer") emit remoteAnswerSettled();
        // Only an offer is answered, and only by a side whose answersOffers() is true; an applied
        // answer ends here.
        if (!self || !pc || description.type != "offer" || !side_->answersOffers()) co_return;
        // Later offers (the controller adding its camera or microphone) are answered the same way.
        const SessionDescription answer = co_await pc->createAnswer();
        // Rechecked after each step, so an answer is not set or sent on a connection that went
        // away in the meantime.
        if (!self || !pc) co_return;
        co_await pc->setLocalDescription(answer);
        if (!self || !pc) co_return;
        sendDescription(answer);
    } catch (const std::exception& e) {
        // A failure is logged; for an answer the settled signal still fires so the next offer can
        // go.
        if (!self) co_return;
        core_.log(std::string("remote description failed: ") + e.what());
        if (description.type == "answer") emit remoteAnswerSettled();
    }
}

QCoro::Task<> PeerLink::addRemoteCandidate(IceCandidate candidate)
{
    QPointer<PeerLink> self(this);
    QPointer<PeerConnection> pc(pc_.get());
    // A candidate arriving before create() or after close() is dropped. addIceCandidate errors are
    // logged only while the link still exists.
    if (!pc) co_return;
    try {
        co_await pc->addIceCandidate(std::move(candidate));
    } catch (const std::exception& e) {
        if (self) core_.log(std::string("addCandidate failed: ") + e.what());
    }
}

// Example: a connected session goes disconnected, so the phase becomes reconnecting and a 30-s
// timer is armed to end it with "network". If connected comes back within the grace, the timer is
// reset and the phase is reconnecting, not connected. Unless isFinal says otherwise, the phase
// returns to connected, the control watch restarts and connected() is emitted again.
void PeerLink::onConnectionState(PeerConnectionState pcState)
{
    core_.log("pc state " + std::string(toString(pcState)));
    SessionState& state = core_.state;
    switch (pcState) {
        case PeerConnectionState::disconnected:
            // A disconnect during setup or while already reconnecting is ignored here.
            if (state.phase != SessionPhase::connected) return;
            core_.setPhase(SessionPhase::reconnecting);
            reconnectTimer_ =
                core_.services.clock.singleShot(reconnectGrace, this, [this] { core_.end("network", false); });
            // Roles that restart ICE do so at once, so new candidates can be gathered within the
            // grace.
            if (side_->restartsIce() && pc_) pc_->restartIce();
            return;
        case PeerConnectionState::connected:
            reconnectTimer_.reset();
            if (state.phase == SessionPhase::connected || isFinal(state.phase)) return;
            // connectedAt keeps the first connection time; a reconnect does not move it.
            if (!state.connectedAt) state.connectedAt = core_.services.clock.now();
            core_.setPhase(SessionPhase::connected);
            // The watch restarts on every entry to connected, reconnects included.
            startControlWatch();
            emit connected();
            return;
        case PeerConnectionState::failed:
            // While the grace runs, a failure on a restarting role brings another ICE restart
            // instead of the end. Otherwise the session ends at once with reason "network".
            if (side_->restartsIce() && state.phase == SessionPhase::reconnecting) {
                if (pc_) pc_->restartIce();
                return;
            }
            core_.end("network", false);
            return;
        case PeerConnectionState::newState:
        case PeerConnectionState::connecting:
        case PeerConnectionState::closed:
            return;
    }
}

void PeerLink::onDataChannel(std::shared_ptr<DataChannel> channel)
{
    if (!channel) return;
    const std::string label = channel->label();
    // Channels from the other side are stored by label. A second channel with a known label
    // replaces the first, and an unknown label is dropped without wiring.
    if (label == "control")
        controlChannel_ = std::move(channel);
    else if (label == "files")
        files_ = std::move(channel);
    else if (label == "stats")
        stats_ = std::move(channel);
    else
        return;
    wireChannels();
}

void PeerLink::wireChannels()
{
    // attach is called on every wiring, so the control channel is attached again when the files or
    // stats channel arrives.
    if (controlChannel_) control_.attach(controlChannel_.get());
    // Nothing listens on "stats": only the host sends there.
    emit channelsChanged();
}

void PeerLink::startControlWatch()
{
    // controlWatchDone is false while the watch is pending. After controlWatchDelay it turns true,
    // and if the session is connected but control is not open, one line logs the role and the
    // comma-joined rights, for example "(rights=a,b)" for two rights.
    core_.state.controlWatchDone = false;
    controlWatch_ = core_.services.clock.singleShot(controlWatchDelay, this, [this] {
        SessionState& state = core_.state;
        state.controlWatchDone = true;
        if (state.phase == SessionPhase::connected && !state.controlOpen) {
            std::string rights;
            for (const SessionRight right : state.rights) {
                if (!rights.empty()) rights += ",";
                rights += sessionRightName(right);
            }
            core_.log(std::string(sessionRoleName(state.role)) + ": control channel still not open " +
                      std::to_string(controlWatchDelay.count()) + " s after connection (rights=" + rights + ")");
        }
        // notify runs whether or not the line was logged, so observers see controlWatchDone
        // change.
        core_.notify();
    });
}

void PeerLink::stopTimers()
{
    // Resetting an empty pointer does nothing, so this can be called more than once.
    reconnectTimer_.reset();
    controlWatch_.reset();
}

void PeerLink::closeChannels()
{
    // In this order; an error skips the remaining channels.
    try {
        for (auto* channel : {&controlChannel_, &files_, &stats_}) {
            if (*channel) (*channel)->close();
        }
    } catch (const std::exception& e) {
        core_.log(std::string("close channel failed: ") + e.what());
    }
    // The control channel is detached, and the loop below forgets every channel even when a close
    // above threw.
    control_.detach();
    for (auto* channel : {&controlChannel_, &files_, &stats_}) {
        // Cutting the channel's signals to this link before the reset keeps late channel events
        // from reaching it.
        if (*channel) (*channel)->disconnect(this);
        channel->reset();
    }
}

QCoro::Task<> PeerLink::close()
{
    // A second call, or one after dropConnection, finds pc_ empty. pc_ is moved out before the
    // close is awaited, so connection() is already null while it runs.
    if (!pc_) co_return;
    co_await closePeer(std::move(pc_));
}

}  // namespace pv
