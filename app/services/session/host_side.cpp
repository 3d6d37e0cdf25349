/*
 * Runs the host end of a session. The static verify and refuse handle a request before any session
 * exists; start derives the key, listens, creates the connection and starts capture before sending
 * the accepting answer; the constructor registers one handler per control message. Input handlers
 * check the control right when each message arrives, pointer moves go through the coalescing
 * mover, and every tag is first offered to the input log. stop, releaseNative and stopMedia form
 * the clean-up, with releaseNative giving native state back at most once.
 */
#include "app/services/session/host_side.h"

#include "app/engine/debug_log.h"
#include "app/protocol/answer_message.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/screen_share.h"
#include "app/services/session/session_core.h"
#include "app/services/signaling/signaling_link.h"
#include "app/services/webrtc/video_renderer.h"
#include "app/util/base64.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

// An unrecognised name still produces a click, with the left button.
MouseButton buttonNamed(const std::string& name)
{
    if (name == "right") return MouseButton::right;
    if (name == "middle") return MouseButton::middle;
    return MouseButton::left;  // any other name, "back" and "forward" included
}

// Callers add a reason or the rights before sending.
AnswerMessage answerTo(const std::string& req, bool accepted)
{
    AnswerMessage answer;
    answer.req = req;
    answer.accepted = accepted;
    return answer;
}

// A handler that does its work at once.
QCoro::Task<> done()
{
    co_return;
}

}  // namespace

HostSide::HostSide(SessionCore& core, ControlChannel& channel, PeerLink& link, ScreenShare& screen, QObject* parent)
    : SessionSide(core, channel, parent),
      link_(link),
      screen_(screen),
      mover_([&input = core.services.input](double x, double y) { return input.mouseMove(x, y); })
{
    // Input tags are counted whether or not control is granted; the right held at that moment goes
    // into the log line.
    control_.setTagObserver([this](std::string_view tag) {
        if (HostInputLog::isInput(tag))
            inputLog_.record(tag, core_.services.clock.now(), core_.state.remote.pvId, mayControl());
    });
    control_.on<ControlHello>([this](ControlHello) {
        // A hello is answered with the whole state, the same three messages sent when the channel
        // opens.
        sendState();
        return done();
    });
    control_.on<ControlMouseMove>([this](ControlMouseMove m) {
        // Moves without the control right are dropped without a reply.
        if (mayControl()) mover_.push(m.x, m.y);
        return done();
    });
    control_.on<ControlMouseButton>([this](ControlMouseButton m) { return onMouseButton(std::move(m)); });
    control_.on<ControlWheel>([this](ControlWheel m) { return onWheel(m); });
    control_.on<ControlKey>([this](ControlKey m) { return onKey(std::move(m)); });
    control_.on<ControlKeyCombo>([this](ControlKeyCombo m) { return onKeyCombo(std::move(m)); });
    control_.on<ControlSelectScreen>([this](ControlSelectScreen m) { return screen_.switchTo(m.index); });
    control_.on<ControlQuality>([this](ControlQuality m) {
        screen_.setQuality(parseQualityMode(m.mode));
        return done();
    });
    control_.on<ControlClipboard>([this](ControlClipboard m) { return onClipboard(std::move(m)); });
    control_.on<ControlPrivacy>([this](ControlPrivacy m) { return onPrivacy(m); });
    control_.on<ControlBlockInput>([this](ControlBlockInput m) { return onBlockInput(m); });
    control_.on<ControlScreenshotRequest>([this](ControlScreenshotRequest) { return onScreenshot(); });
    control_.on<ControlRecord>([this](ControlRecord m) { return onRecord(m); });
    control_.on<ControlLinkRequest>([this](ControlLinkRequest) { return onLinkRequest(); });
    control_.on<ControlLinked>([this](ControlLinked) { return onLinked(); });
}

ProofResult HostSide::verify(const SessionCore& core, const IncomingMessage& incoming,
                             std::optional<std::string> permanentPasswordHash, const std::string& sessionPassword)
{
    IncomingProof proof{.kind = incoming.auth.kind,
                        .nonceBase64 = incoming.auth.nonce,
                        .proofBase64 = incoming.auth.proof,
                        .controllerId = incoming.from.pvId,
                        .hostId = core.identity.ownId,
                        .sessionPassword = sessionPassword,
                        .permanentPasswordHash = std::nullopt};
    // The hash is copied in only when present; otherwise the proof carries none.
    if (permanentPasswordHash) proof.permanentPasswordHash = *permanentPasswordHash;
    return core.services.crypto.checkRequest(proof);
}

void HostSide::refuse(SessionCore& core, const IncomingMessage& incoming, const std::string& reason)
{
    // The refusal goes over signaling because no control channel exists yet.
    AnswerMessage answer = answerTo(incoming.req, false);
    answer.reason = reason;
    core.services.signaling.send(answer);
}

QCoro::Task<> HostSide::start(IncomingMessage incoming, std::vector<SessionRight> grantedRights)
{
    QPointer<HostSide> self(this);
    SessionState& state = core_.state;
    const IceConfig ice = core_.currentIceConfig();
    state.requestId = incoming.req;
    state.remote = incoming.from;
    state.rights = std::move(grantedRights);
    // Without the control right the session starts view only.
    state.viewOnly = !state.hasRight(SessionRight::control);

    const Bytes nonce = base64::decode(incoming.auth.nonce);
    const Bytes remotePublicKey = base64::decode(state.remote.pubkey);
    // The key comes from the controller's public key and the request's nonce, both base64 in the
    // request, and is set before listening starts.
    core_.deriveKey(false, remotePublicKey, nonce);

    core_.listen();
    core_.setPhase(SessionPhase::connecting);
    link_.create(ice);

    // The error is only recorded here so the checks below come first: if this side was destroyed
    // or the session ended during capture, nothing is sent.
    std::optional<std::string> captureError;
    try {
        co_await screen_.start();
    } catch (const std::exception& e) {
        captureError = e.what();
    }
    if (!self || core_.over()) co_return;
    if (captureError) {
        core_.log("capture failed: " + *captureError);
        // The controller is told "busy", while the session fails with its own reason.
        refuse(core_, incoming, "busy");
        core_.fail("capture_failed");
        co_return;
    }

    // The accepting answer goes only once capture has started, carrying the granted rights and
    // this device's public key.
    AnswerMessage answer = answerTo(state.requestId, true);
    answer.rights = state.rights;
    answer.hostPubkey = core_.identity.keyPair.publicKeyBase64();
    core_.services.signaling.send(answer);
    core_.notify();
}

bool HostSide::mayControl() const
{
    return core_.state.hasRight(SessionRight::control);
}

bool HostSide::servesFiles() const
{
    return core_.state.hasRight(SessionRight::files);
}

void HostSide::controlOpened()
{
    sendState();
}

void HostSide::sendState()
{
    // Sent in this order: platform, screens, rights.
    control_.send(ControlHostInfo{.platform = core_.identity.platform});
    control_.send(ControlScreens{.items = core_.state.screens});
    control_.send(ControlRights{.rights = core_.state.rights});
}

void HostSide::showRemoteVideo(std::shared_ptr<MediaStream> stream)
{
    // The controller's camera.
    core_.cameraRenderer().setStream(std::move(stream));
    core_.notify();
}

void HostSide::remoteVideoRemoved()
{
    core_.cameraRenderer().setStream(nullptr);
    core_.notify();
}

QCoro::Task<> HostSide::onMouseButton(ControlMouseButton m)
{
    if (!mayControl()) co_return;
    mover_.dropPending();  // the click carries its own position
    co_await core_.services.input.mouseButton(buttonNamed(m.button), m.down, m.x, m.y);
}

QCoro::Task<> HostSide::onWheel(ControlWheel m)
{
    if (mayControl()) co_await core_.services.input.wheel(m.x, m.y, m.dx, m.dy);
}

QCoro::Task<> HostSide::onKey(ControlKey m)
{
    if (mayControl()) co_await core_.services.input.key(m.code, std::move(m.text), std::move(m.mods), m.down);
}

QCoro::Task<> HostSide::onKeyCombo(ControlKeyCombo m)
{
    if (mayControl()) co_await core_.services.input.keyCombo(std::move(m.name));
}

QCoro::Task<> HostSide::onClipboard(ControlClipboard m)
{
    // Either the control right or the clipboard right lets the controller set this clipboard.
    if (mayControl() || core_.state.hasRight(SessionRight::clipboard)) co_await applyRemoteClipboard(std::move(m.data));
}

QCoro::Task<> HostSide::onPrivacy(ControlPrivacy m)
{
    if (!mayControl()) co_return;
    QPointer<HostSide> self(this);
    // The flag is set before the native call, so releaseNative turns the privacy screen off even
    // while the call is still in flight.
    core_.state.privacy = m.on;
    co_await core_.services.input.setPrivacyScreen(m.on);
    if (self) core_.notify();
}

QCoro::Task<> HostSide::onBlockInput(ControlBlockInput m)
{
    if (mayControl()) co_await core_.services.input.blockInput(m.on);
}

QCoro::Task<> HostSide::onScreenshot()
{
    QPointer<HostSide> self(this);
    const std::optional<Bytes> png = co_await core_.services.input.screenshot();
    // Without an image nothing is sent back.
    if (!self || !png) co_return;
    // A full screen does not fit one message: it goes in pieces, sent back to back.
    for (const Json& part : screenshots_.messagesFor(*png)) control_.sendJson(part);
}

QCoro::Task<> HostSide::onRecord(ControlRecord m)
{
    // No right is checked: the flag and the event follow the controller's report.
    core_.state.peerRecording = m.on;
    core_.publish(m.on ? QStringLiteral("recording_on") : QStringLiteral("recording_off"));
    core_.notify();
    co_return;
}

QCoro::Task<> HostSide::onLinkRequest()
{
    QPointer<HostSide> self(this);
    std::optional<std::string> token;
    // Only a controller that may drive this device can link it to an account.
    if (mayControl() && core_.options.deviceTokenForLink) {
        token = co_await core_.options.deviceTokenForLink();
        if (!self) co_return;
    }
    if (token) core_.publish(QStringLiteral("link_token_sent"));
    // A missing token is sent as a refusal, both when the controller lacks control and when no
    // provider exists or it returns none.
    control_.send(ControlLinkToken{.deviceToken = token, .refused = !token});
}

QCoro::Task<> HostSide::onLinked()
{
    core_.publish(QStringLiteral("linked_by_peer"));
    if (core_.options.onLinkedByPeer) co_await core_.options.onLinkedByPeer();
}

void HostSide::stop()
{
    // The shared clean-up runs first, then the cursor updates stop.
    SessionSide::stop();
    screen_.stopCursorUpdates();
    // A move still waiting behind one in flight would land after the keys are released.
    mover_.dropPending();
}

QCoro::Task<> HostSide::releaseNative()
{
    // Keys, buttons, the privacy screen and input blocking are given back once, whichever clean-up
    // gets here first.
    if (nativeReleased_) return release(core_.services.input, {});
    nativeReleased_ = true;
    // Keys and input blocking are released only with the control right, the privacy screen only
    // when it is on.
    const NativeRelease what{
        .releaseKeys = mayControl(), .privacyOff = core_.state.privacy, .unblockInput = mayControl()};
    // The flag is cleared at once, before the native call completes.
    core_.state.privacy = false;
    return release(core_.services.input, what);
}

QCoro::Task<> HostSide::release(InputInjector& input, NativeRelease what)
{
    // The injector reports native failures itself; anything else must not stop the clean-up.
    try {
        // The steps run in this order and the first to throw ends the sequence; the exception is
        // logged and not passed on.
        if (what.releaseKeys) co_await input.releaseAll();
        if (what.privacyOff) co_await input.setPrivacyScreen(false);
        if (what.unblockInput) co_await input.blockInput(false);
    } catch (const std::exception& e) {
        debugLog(std::string("peraview: native release failed: ") + e.what());
    }
}

void HostSide::stopMedia()
{
    // Only capture stops here; the rest of the clean-up is in stop and releaseNative.
    screen_.stopCapture();
}

}  // namespace pv
