// The front of a session: its parts, the state and phases, the signaling of its request, the end of
// a session and its clean-up.
#include "app/services/session/session_engine.h"

#include "app/protocol/answer_message.h"
#include "app/protocol/bye_message.h"
#include "app/protocol/ice_message.h"
#include "app/protocol/sdp_message.h"
#include "app/services/files/file_transfer_service.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/host_side.h"
#include "app/services/session/screen_share.h"
#include "app/services/signaling/signaling_link.h"

#include <QPointer>

namespace pv {

SessionEngine::SessionEngine(SessionServices services, SessionIdentity identity, SessionRole role,
                             SessionOptions options, QObject* parent)
    : QObject(parent), SessionCore(services, std::move(identity), std::move(options), role)
{
    // The parts are made in dependency order, since each takes references to the ones made before
    // it. Only a host gets a screen share, and its statistics reports drive screen_->adapt. Only a
    // controller gets local media. host_ and controller_ point into the object that side_ owns.
    SessionCore& core = *this;
    control_ = std::make_unique<ControlChannel>(core);
    peer_ = std::make_unique<PeerLink>(core, *control_);
    statistics_ = std::make_unique<StatisticsPoller>(core, *peer_);
    if (role == SessionRole::host) {
        screen_ = std::make_unique<ScreenShare>(core, *peer_, *control_);
        statistics_->setReportsHandler([this](const std::vector<StatsReport>& reports, std::chrono::microseconds now) {
            screen_->adapt(reports, now);
        });
        auto host = std::make_unique<HostSide>(core, *control_, *peer_, *screen_);
        host_ = host.get();
        side_ = std::move(host);
    } else {
        media_ = std::make_unique<LocalMedia>(core, *peer_);
        auto controller = std::make_unique<ControllerSide>(core, *control_, *peer_, *media_);
        controller_ = controller.get();
        side_ = std::move(controller);
    }
    peer_->setSide(*side_);
    // Both handlers call through side_, so they are installed only after a side exists.
    control_->setOpenHandler([this] { side_->controlOpened(); });
    connect(peer_.get(), &PeerLink::connected, this, [this] {
        statistics_->start(side_->statisticsDirection());
        side_->startClipboardSync();
    });
    // attachFileTransfer returns early until the files channel and the key both exist, so it can
    // safely be called on every channel change.
    connect(peer_.get(), &PeerLink::channelsChanged, this, &SessionEngine::attachFileTransfer);
}

SessionEngine::~SessionEngine()
{
    // disposed is set first so that no signal is emitted during teardown. The destructor does not
    // run the coroutine cleanUp; it closes the channels and drops the connection directly.
    disposed = true;
    stopListening();
    abandonWaits();
    detachFileTransfer();
    peer_->closeChannels();
    peer_->dropConnection();
}

VideoRenderer& SessionEngine::remoteRenderer()
{
    // The renderer is parented to the engine, so Qt deletes it together with the engine.
    if (!remoteRenderer_) remoteRenderer_ = new VideoRenderer(this);
    return *remoteRenderer_;
}

VideoRenderer& SessionEngine::cameraRenderer()
{
    if (!cameraRenderer_) cameraRenderer_ = new VideoRenderer(this);
    return *cameraRenderer_;
}

// ---- starting --------------------------------------------------------------------------------

QCoro::Task<> SessionEngine::startAsClient(std::string authKind, std::string hostId, std::string password,
                                           std::vector<SessionRight> rights)
{
    // Called on a host engine this does nothing, because controller_ is null there.
    if (!controller_) co_return;
    co_await controller_->start(std::move(authKind), std::move(hostId), std::move(password), std::move(rights));
}

QCoro::Task<> SessionEngine::startAsHost(IncomingMessage incoming, std::vector<SessionRight> grantedRights)
{
    if (!host_) co_return;
    co_await host_->start(std::move(incoming), std::move(grantedRights));
}

ProofResult SessionEngine::verifyIncoming(const IncomingMessage& incoming,
                                          std::optional<std::string> permanentPasswordHash,
                                          const std::string& sessionPassword) const
{
    // These static HostSide helpers only read the engine, so the check also works before
    // startAsHost.
    return HostSide::verify(*this, incoming, std::move(permanentPasswordHash), sessionPassword);
}

void SessionEngine::refuse(const IncomingMessage& incoming, const std::string& reason)
{
    HostSide::refuse(*this, incoming, reason);
}

// ---- signaling of this request ----------------------------------------------------------------

void SessionEngine::listen()
{
    // Disconnecting first means a repeated listen never leaves two handlers connected.
    stopListening();
    signalingConnection_ = connect(&services.signaling, &SignalingLink::messageReceived, this,
                                   [this](const std::shared_ptr<const SignalingMessage>& message) {
                                       if (message) onSignalingMessage(*message);
                                   });
}

void SessionEngine::stopListening()
{
    disconnect(signalingConnection_);
    signalingConnection_ = {};
}

void SessionEngine::onSignalingMessage(const SignalingMessage& message)
{
    // Every branch compares the request id, so messages belonging to other requests on the shared
    // link are ignored.
    if (disposed) return;
    SessionState& s = SessionCore::state;
    if (const auto* answer = message.as<AnswerMessage>()) {
        if (answer->req == s.requestId && controller_) controller_->answerArrived(*answer);
    } else if (const auto* error = message.as<ErrorMessage>()) {
        if (error->req != s.requestId) return;
        // When the controller side reports that it handled the error, the engine neither records
        // the code nor fails.
        if (controller_ && controller_->errorArrived(*error)) return;
        // errorCode is set before fail, so fail's empty check keeps the service's code.
        s.errorCode = error->code;
        fail(error->code);
    } else if (const auto* sdp = message.as<SdpMessage>()) {
        if (sdp->req == s.requestId) peer_->applyRemoteDescription(sdp->desc);
    } else if (const auto* ice = message.as<IceMessage>()) {
        // Candidates that arrive before a peer connection exists are dropped.
        if (ice->req != s.requestId || !peer_->connection()) return;
        IceCandidate candidate;
        candidate.candidate = ice->cand.candidate;
        candidate.sdpMid = ice->cand.sdpMid.value_or("");
        // A missing sdpMLineIndex becomes -1 and a missing sdpMid becomes an empty string.
        candidate.sdpMLineIndex = static_cast<int>(ice->cand.sdpMLineIndex.value_or(-1));
        peer_->addRemoteCandidate(std::move(candidate));
    } else if (const auto* bye = message.as<ByeMessage>()) {
        if (bye->req != s.requestId) return;
        if (!isFinal(s.phase)) s.endReason = bye->reason;
        // notifyRemote is false because the other side already ended the session with its bye.
        end(bye->reason, false);
    }
}

// ---- state and phases -------------------------------------------------------------------------

void SessionEngine::setPhase(SessionPhase phase)
{
    SessionState& s = SessionCore::state;
    // A disposed engine, a final phase or an unchanged phase emits nothing, so a final phase is
    // never left.
    if (disposed || isFinal(s.phase) || s.phase == phase) return;
    s.phase = phase;
    emit phaseChanged(phase);
    emit changed();
}

void SessionEngine::notify()
{
    if (!disposed) emit changed();
}

void SessionEngine::publish(const QString& event)
{
    if (!disposed) emit sessionEvent(event);
}

void SessionEngine::publishScreenshot(const QByteArray& png)
{
    if (!disposed) emit screenshotReceived(png);
}

// ---- the end ----------------------------------------------------------------------------------

QCoro::Task<> SessionEngine::end(std::string reason, bool notifyRemote)
{
    SessionState& s = SessionCore::state;
    // The final-phase check makes a second end, or an end after fail, a no-op.
    if (disposed || isFinal(s.phase)) co_return;
    s.endReason = reason;
    s.endedAt = services.clock.now();
    if (notifyRemote) {
        // The control "end" goes before the signaling "bye". The bye is sent only once the remote
        // device ID is known.
        control_->send(ControlEnd{.reason = reason});
        if (!s.remote.pvId.empty()) {
            ByeMessage bye;
            bye.req = s.requestId;
            bye.to = s.remote.pvId;
            bye.reason = reason;
            services.signaling.send(bye);
        }
    }
    // The phase becomes ended before the clean-up starts, so listeners see the end before the
    // parts are torn down.
    setPhase(SessionPhase::ended);
    co_await cleanUp();
}

void SessionEngine::fail(const std::string& reason)
{
    SessionState& s = SessionCore::state;
    if (disposed || isFinal(s.phase)) return;
    // The first error code is kept; later failures only change endReason.
    if (s.errorCode.empty()) s.errorCode = reason;
    s.endReason = reason;
    s.endedAt = services.clock.now();
    setPhase(SessionPhase::failed);
    // fail does not await the clean-up.
    cleanUp();
}

void SessionEngine::dispose()
{
    if (disposed) return;
    disposed = true;
    // Because disposed is already set, the clean-up's final notify emits nothing; the renderers
    // are released afterwards.
    cleanUp();
    if (remoteRenderer_) remoteRenderer_->dispose();
    if (cameraRenderer_) cameraRenderer_->dispose();
}

QCoro::Task<> SessionEngine::cleanUp()
{
    // The synchronous stops come first, so nothing is polled, sent or awaited while the native
    // release and the close are pending.
    statistics_->stop();
    // The side stops what it polls and sends (the pointer shapes, pending moves, the clipboard).
    side_->stop();
    peer_->stopTimers();
    stopListening();
    abandonWaits();

    // The engine may be deleted during an await; the QPointer turns null, and the coroutine then
    // returns without touching members.
    QPointer<SessionEngine> self(this);
    co_await side_->releaseNative();
    if (!self) co_return;  // the destructor closed the rest

    detachFileTransfer();
    side_->stopMedia();
    peer_->closeChannels();
    co_await peer_->close();
    if (!self) co_return;
    // The key goes only after the file-transfer service and the channels that used it are gone.
    if (cipher) cipher->dispose();
    cipher.reset();
    peer_->stopTimers();
    // Listeners see the cleared state; after dispose this emits nothing.
    notify();
}

void SessionEngine::abandonWaits()
{
    side_->abandonWaits();
}

// ---- operations of the sides ------------------------------------------------------------------

void SessionEngine::sendControl(const Json& message)
{
    control_->sendJson(message);
}

void SessionEngine::sendChat(const std::string& text)
{
    side_->sendChat(text);
}

void SessionEngine::markChatRead()
{
    side_->markChatRead();
}

void SessionEngine::mouseMove(double x, double y)
{
    // Input calls on a host engine are ignored, because controller_ is null there.
    if (controller_) controller_->mouseMove(x, y);
}

void SessionEngine::mouseButton(MouseButton button, bool down, double x, double y)
{
    if (controller_) controller_->mouseButton(button, down, x, y);
}

void SessionEngine::wheel(double x, double y, double dx, double dy)
{
    if (controller_) controller_->wheel(x, y, dx, dy);
}

void SessionEngine::key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down)
{
    if (controller_) controller_->key(code, std::move(text), std::move(mods), down);
}

void SessionEngine::keyCombo(const std::string& name)
{
    if (controller_) controller_->keyCombo(name);
}

void SessionEngine::setViewOnly(bool value)
{
    SessionCore::state.viewOnly = value;
    notify();
}

void SessionEngine::requestScreenshot()
{
    if (controller_) controller_->requestScreenshot();
}

void SessionEngine::setQuality(QualityMode mode)
{
    if (controller_) controller_->setQuality(mode);
}

void SessionEngine::selectScreen(std::int64_t index)
{
    if (controller_) controller_->selectScreen(index);
}

QCoro::Task<std::optional<std::string>> SessionEngine::requestLinkToken()
{
    if (!controller_) co_return std::nullopt;
    co_return co_await controller_->requestLinkToken();
}

void SessionEngine::notifyLinked()
{
    if (controller_) controller_->notifyLinked();
}

QCoro::Task<std::optional<std::string>> SessionEngine::toggleCamera()
{
    // A host engine has no local media, so it reports "not_connected".
    if (!media_) co_return "not_connected";
    co_return co_await media_->toggle(MediaKind::video);
}

QCoro::Task<std::optional<std::string>> SessionEngine::toggleMicrophone()
{
    if (!media_) co_return "not_connected";
    co_return co_await media_->toggle(MediaKind::audio);
}

QCoro::Task<std::optional<std::string>> SessionEngine::toggleRecording(std::string /*path*/)
{
    // The path is unused and recording never starts. The record right is checked first, then
    // whether a remote video track is present.
    if (!SessionCore::state.hasRight(SessionRight::record)) co_return "not_allowed";
    const bool remoteVideo =
        remoteRenderer_ && remoteRenderer_->stream() && remoteRenderer_->stream()->firstTrack(MediaKind::video);
    co_return remoteVideo ? "unsupported_platform" : "no_video";
}

void SessionEngine::setPrivacy(bool on)
{
    if (controller_) controller_->setPrivacy(on);
}

// ---- file transfer ------------------------------------------------------------------------------

void SessionEngine::DisposeLater::operator()(FileTransferService* service) const
{
    // deleteLater defers the deletion to the event loop, so a service that ends the session from
    // one of its own calls is not deleted while it is running.
    service->dispose();
    service->deleteLater();
}

void SessionEngine::attachFileTransfer()
{
    const std::shared_ptr<DataChannel> channel = peer_->filesChannel();
    // A service that already exists is kept. A new one is made only when the channel and the key
    // exist and the session is not over.
    if (fileTransfer_ || !channel || !cipher || over()) return;
    // Only a host granted files serves: a controller never exposes its own disk.
    // The cipher lives until the clean-up, which disposes the service first.
    fileTransfer_.reset(new FileTransferService(
        side_->servesFiles(), channel, [this](ByteView frame) { return cipher->decrypt(frame); },
        [this](ByteView plaintext) { return cipher->encrypt(plaintext); },
        [this](std::string text) { publish(QString::fromStdString(text)); }, services.clock));
    connect(fileTransfer_.get(), &FileTransferService::changed, this, &SessionEngine::notify);
    notify();
}

void SessionEngine::detachFileTransfer()
{
    if (!fileTransfer_) return;
    // Disconnecting first stops the service's changed signal from reaching notify before its
    // deferred deletion.
    fileTransfer_->disconnect(this);
    fileTransfer_.reset();
}

}  // namespace pv
