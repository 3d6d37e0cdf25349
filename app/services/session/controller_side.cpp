/*
 * Implements the controlling side of a session. start() sends a connect request over signaling and
 * waits, with a timeout, for the host's answer or error. It then derives the session key and opens
 * the peer connection with an offer. Afterwards, local input and settings go out as control
 * messages, with input gated on the control right. The host's screens, cursor, rights, clipboard,
 * screenshots and link tokens update the shared session state, with the core notified after
 * changes. The answer and link-token waits are Completions that answerArrived, errorArrived,
 * onLinkToken and abandonWaits complete.
 */
#include "app/services/session/controller_side.h"

#include "app/engine/with_timeout.h"
#include "app/protocol/connect_message.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/initials.h"
#include "app/services/session/local_media.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/session_core.h"
#include "app/services/signaling/signaling_link.h"
#include "app/services/webrtc/video_renderer.h"
#include "app/util/base64.h"
#include "app/util/uuid.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

QByteArray byteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// An already finished task, so handlers that only do synchronous work still fit the Handler
// signature.
QCoro::Task<> done()
{
    co_return;
}

}  // namespace

ControllerSide::ControllerSide(SessionCore& core, ControlChannel& channel, PeerLink& link, LocalMedia& media,
                               QObject* parent)
    : SessionSide(core, channel, parent), link_(link), media_(media)
{
    // abandonWaits also calls answerSettled, so media gets the call whether or not an answer
    // settles.
    connect(&link, &PeerLink::remoteAnswerSettled, this, [this] { media_.answerSettled(); });
    control_.on<ControlScreens>([this](ControlScreens m) {
        onScreens(std::move(m));
        return done();
    });
    control_.on<ControlCursor>([this](ControlCursor m) {
        onCursor(std::move(m));
        return done();
    });
    control_.on<ControlClipboard>([this](ControlClipboard m) { return applyRemoteClipboard(std::move(m.data)); });
    control_.on<ControlRights>([this](ControlRights m) {
        onRights(std::move(m));
        return done();
    });
    control_.on<ControlScreenshotData>([this](ControlScreenshotData m) {
        if (m.png) core_.publishScreenshot(byteArray(*m.png));
        return done();
    });
    control_.on<ControlScreenshotPart>([this](ControlScreenshotPart m) {
        // receive returns a value only for some parts; only then is a screenshot published.
        if (const std::optional<Bytes> png = screenshots_.receive(m)) core_.publishScreenshot(byteArray(*png));
        return done();
    });
    control_.on<ControlHostInfo>([this](ControlHostInfo m) {
        core_.state.remotePlatform = std::move(m.platform);
        core_.notify();
        return done();
    });
    control_.on<ControlLinkToken>([this](ControlLinkToken m) {
        onLinkToken(m);
        return done();
    });
}

QCoro::Task<> ControllerSide::start(std::string authKind, std::string hostId, std::string password,
                                    std::vector<SessionRight> rights)
{
    // Checked after each suspension, because this side may be destroyed while it waits.
    QPointer<ControllerSide> self(this);
    SessionState& state = core_.state;
    const SessionServices& s = core_.services;
    const IceConfig ice = core_.currentIceConfig();
    state.requestId = uuidV4();
    state.remote = RemotePeer{.pvId = hostId};
    state.rights = rights;
    // Until the host answers, view-only follows the requested rights.
    state.viewOnly = !state.hasRight(SessionRight::control);

    const Bytes nonce = s.crypto.randomNonce();
    // Trusted requests carry an empty proof; otherwise the proof is computed from the own id, the
    // host id, the fresh nonce and the password.
    const Bytes proof = authKind == "trusted" ? Bytes{} : s.crypto.proof(core_.identity.ownId, hostId, nonce, password);

    // Checked before listening or changing phase, so an offline signaling service fails the
    // session without sending anything.
    if (s.signaling.status() != SignalingStatus::connected) {
        state.errorCode = "signaling_offline";
        core_.fail("signaling_offline");
        co_return;
    }

    core_.listen();
    core_.setPhase(SessionPhase::requesting);
    // The completion exists before the request goes out, so an answer that arrives promptly finds
    // it. The local copy is awaited, because pendingAnswer_ is reset below.
    pendingAnswer_.emplace();
    const Completion<AnswerOutcome> pending = *pendingAnswer_;

    const SessionIdentity& identity = core_.identity;
    ConnectMessage request;
    request.req = state.requestId;
    request.hostId = hostId;
    request.from = RemotePeer{.pvId = identity.ownId,
                              .name = identity.ownName,
                              .initials = initials(identity.ownName),
                              .pubkey = identity.keyPair.publicKeyBase64(),
                              .platform = identity.platform};
    request.rights = rights;
    request.auth = ConnectAuth{.kind = authKind, .nonce = base64::encode(nonce), .proof = base64::encode(proof)};
    s.signaling.send(request);
    core_.setPhase(SessionPhase::waitingAcceptance);

    auto wait = [](Completion<AnswerOutcome> answer) -> QCoro::Task<AnswerOutcome> { co_return co_await answer; };
    // withTimeout gives nullopt once answerWait passes. The lambda takes the completion by value,
    // so the awaiting task holds its own copy.
    std::optional<AnswerOutcome> outcome = co_await withTimeout(s.clock, answerWait, wait(pending));
    // disposed covers a core that was torn down while this side object still exists.
    if (!self || core_.disposed) co_return;
    pendingAnswer_.reset();
    if (!outcome) {
        core_.fail("timeout");
        co_return;
    }
    if (outcome->error) {
        state.errorCode = outcome->error->code;
        state.retryAfter = outcome->error->retryAfter;
        core_.fail(outcome->error->code);
        co_return;
    }
    // An outcome with neither answer nor error comes from abandonWaits: the session ended
    // meanwhile.
    if (!outcome->answer || isFinal(state.phase)) co_return;  // ended meanwhile
    const AnswerMessage& answer = *outcome->answer;
    if (!answer.accepted) {
        core_.fail(answer.reason.value_or("declined"));
        co_return;
    }

    const bool controlRequested = state.hasRight(SessionRight::control);
    state.rights = answer.rights;
    state.viewOnly = !state.hasRight(SessionRight::control);
    // True only when control was requested and the granted rights lack it; requesting control and
    // getting rights without it gives viewOnly and controlRefused both true.
    state.controlRefused = controlRequested && state.viewOnly;
    const Bytes remotePublicKey = base64::decode(answer.hostPubkey.value_or(""));
    state.remote = RemotePeer{.pvId = hostId, .pubkey = answer.hostPubkey.value_or("")};
    // The key is derived before the connection exists, so control frames can be decrypted as soon
    // as the channel opens.
    core_.deriveKey(true, remotePublicKey, nonce);

    core_.setPhase(SessionPhase::connecting);
    // The channels are created before the offer, so the offer negotiates them.
    link_.create(ice);
    link_.createChannels();
    co_await offer();
}

QCoro::Task<> ControllerSide::offer()
{
    QPointer<ControllerSide> self(this);
    // Tracks the connection, which the link may destroy while createOffer is pending.
    QPointer<PeerConnection> pc(link_.connection());
    SessionDescription description;
    // An end or dispose while the offer is made leaves the connection open until its close completes:
    // the offer must not go out then.
    const auto over = [&] { return !self || !pc || core_.over(); };
    try {
        description = co_await pc->createOffer();
        if (over()) co_return;
        co_await pc->setLocalDescription(description);
    } catch (const std::exception&) {
        // A session ended meanwhile closed the connection under the offer: nothing to report.
        if (!self || core_.over()) co_return;
        // Any other failure reaches the caller of start().
        throw;
    }
    if (over()) co_return;
    link_.sendDescription(description);
}

void ControllerSide::answerArrived(const AnswerMessage& answer)
{
    // Ignored when no request is waiting.
    if (pendingAnswer_) pendingAnswer_->complete(AnswerOutcome{.answer = answer, .error = std::nullopt});
}

bool ControllerSide::errorArrived(const ErrorMessage& error)
{
    // False tells the caller that the error was not taken as the reply to a pending request.
    if (!pendingAnswer_ || pendingAnswer_->isComplete()) return false;
    pendingAnswer_->complete(AnswerOutcome{.answer = std::nullopt, .error = error});
    return true;
}

bool ControllerSide::canControl() const
{
    // Only input is gated on this; screenshot, quality, screen and privacy requests are sent
    // regardless.
    return core_.state.canControl();
}

void ControllerSide::mouseMove(double x, double y)
{
    if (canControl()) control_.send(ControlMouseMove{.x = x, .y = y});
}

void ControllerSide::mouseButton(MouseButton button, bool down, double x, double y)
{
    if (canControl())
        control_.send(ControlMouseButton{.down = down, .x = x, .y = y, .button = std::string(mouseButtonName(button))});
}

void ControllerSide::wheel(double x, double y, double dx, double dy)
{
    if (canControl()) control_.send(ControlWheel{.x = x, .y = y, .dx = dx, .dy = dy});
}

void ControllerSide::key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down)
{
    if (canControl())
        control_.send(ControlKey{.down = down, .code = code, .text = std::move(text), .mods = std::move(mods)});
}

void ControllerSide::keyCombo(const std::string& name)
{
    if (canControl()) control_.send(ControlKeyCombo{.name = name});
}

void ControllerSide::setViewOnly(bool value)
{
    // Local only: no message goes to the host.
    core_.state.viewOnly = value;
    core_.notify();
}

void ControllerSide::requestScreenshot()
{
    control_.send(ControlScreenshotRequest{});
}

void ControllerSide::setQuality(QualityMode mode)
{
    core_.state.quality = mode;
    control_.send(ControlQuality{.mode = std::string(qualityModeName(mode))});
    core_.notify();
}

void ControllerSide::selectScreen(std::int64_t index)
{
    // Stored locally without waiting for the host to confirm the selection.
    core_.state.screenIndex = index;
    control_.send(ControlSelectScreen{.index = index});
    core_.notify();
}

void ControllerSide::setPrivacy(bool on)
{
    core_.state.privacy = on;
    control_.send(ControlPrivacy{.on = on});
    core_.notify();
}

QCoro::Task<std::optional<std::string>> ControllerSide::requestLinkToken()
{
    // Completing the older wait with nullopt ends that caller's request with no token.
    if (pendingLinkToken_) pendingLinkToken_->complete(std::nullopt);  // a newer request replaces it
    const Completion<std::optional<std::string>> pending;
    pendingLinkToken_ = pending;
    control_.send(ControlLinkRequest{});

    auto wait = [](Completion<std::optional<std::string>> token) -> QCoro::Task<std::optional<std::string>> {
        co_return co_await token;
    };
    // The outer optional is the timeout; a timeout, a refusal and a replaced request all give
    // nullopt.
    std::optional<std::optional<std::string>> token =
        co_await withTimeout(core_.services.clock, linkTokenWait, wait(pending));
    co_return token ? *token : std::nullopt;
}

void ControllerSide::notifyLinked()
{
    control_.send(ControlLinked{});
}

void ControllerSide::controlOpened()
{
    control_.send(ControlHello{});
}

void ControllerSide::showRemoteVideo(std::shared_ptr<MediaStream> stream)
{
    // The host's screen.
    core_.remoteRenderer().setStream(std::move(stream));
    core_.notify();
}

void ControllerSide::onScreens(ControlScreens m)
{
    core_.state.screens = std::move(m.items);
    core_.notify();
}

void ControllerSide::onCursor(ControlCursor m)
{
    core_.state.remoteCursor =
        RemoteCursor{.png = std::move(m.png), .w = m.w, .h = m.h, .hx = m.hx, .hy = m.hy, .sw = m.sw};
    core_.notify();
}

void ControllerSide::onRights(ControlRights m)
{
    SessionState& state = core_.state;
    state.rights = std::move(m.rights);
    // Losing control forces view only; getting it back leaves the user's choice alone.
    if (!state.hasRight(SessionRight::control)) state.viewOnly = true;
    core_.notify();
}

void ControllerSide::onLinkToken(const ControlLinkToken& m)
{
    if (!pendingLinkToken_) return;
    // Taken out of the member before completing, so a second reply finds nothing pending and is
    // ignored.
    const Completion<std::optional<std::string>> pending = *std::exchange(pendingLinkToken_, std::nullopt);
    // A refusal gives nullopt even if a token is present.
    pending.complete(m.refused ? std::nullopt : m.deviceToken);
}

void ControllerSide::abandonWaits()
{
    // An empty outcome, which start() reads as the session having ended.
    if (pendingAnswer_) pendingAnswer_->complete(AnswerOutcome{});
    pendingAnswer_.reset();
    if (pendingLinkToken_) pendingLinkToken_->complete(std::nullopt);
    pendingLinkToken_.reset();
    // Settles media here too, because an abandoned session may never see remoteAnswerSettled.
    media_.answerSettled();
}

void ControllerSide::stopMedia()
{
    media_.stop();
}

}  // namespace pv
