// The host side: accepting or refusing a request, and what the host does with control messages.
#include "app/services/session/session_engine.h"

#include "app/services/crypto/crypto_service.h"
#include "app/services/signaling/signaling_link.h"
#include "app/util/base64.h"
#include "app/util/json_reader.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

// This maps a wire button name to a MouseButton. Only "right" and "middle" are distinguished from
// left.
MouseButton buttonNamed(const std::string& name)
{
    if (name == "right") return MouseButton::right;
    if (name == "middle") return MouseButton::middle;
    return MouseButton::left;  // any other name, "back" and "forward" included
}

// Builds an answer for the request id with only the acceptance flag set; callers then add a
// reason, rights or a key.
AnswerMessage answerTo(const std::string& req, bool accepted)
{
    AnswerMessage answer;
    answer.req = req;
    answer.accepted = accepted;
    return answer;
}

}  // namespace

// Assembles the proof inputs from the host's point of view, with its own id as the host and the
// requester as the controller, and returns the crypto service's verdict. The permanent hash is
// included only when one is given.
ProofResult SessionEngine::verifyIncoming(const IncomingMessage& incoming,
                                          std::optional<std::string> permanentPasswordHash,
                                          const std::string& sessionPassword) const
{
    IncomingProof proof{.kind = incoming.auth.kind,
                        .nonceBase64 = incoming.auth.nonce,
                        .proofBase64 = incoming.auth.proof,
                        .controllerId = incoming.from.pvId,
                        .hostId = identity_.ownId,
                        .sessionPassword = sessionPassword,
                        .permanentPasswordHash = std::nullopt};
    if (permanentPasswordHash) proof.permanentPasswordHash = *permanentPasswordHash;
    return s_.crypto.checkRequest(proof);
}

// Sends a declined answer to the requester; this changes no local session state.
void SessionEngine::refuse(const IncomingMessage& incoming, const std::string& reason)
{
    AnswerMessage answer = answerTo(incoming.req, false);
    answer.reason = reason;
    s_.signaling.send(answer);
}

// The host never sends an offer: it prepares the cipher and the peer connection, starts capture,
// then accepts, and the controller's offer is answered later in onRemoteDescription.
QCoro::Task<> SessionEngine::startAsHost(IncomingMessage incoming, std::vector<SessionRight> grantedRights)
{
    QPointer<SessionEngine> self(this);
    ice_ = currentIceConfig();
    state_.requestId = incoming.req;
    state_.remote = incoming.from;
    state_.rights = std::move(grantedRights);
    state_.viewOnly = !state_.hasRight(SessionRight::control);

    // The nonce and the public key come from the controller's request, which gives deriveCipher
    // the same inputs the controller used.
    nonce_ = base64::decode(incoming.auth.nonce);
    remotePublicKey_ = base64::decode(state_.remote.pubkey);
    deriveCipher(false);

    listen();
    setPhase(SessionPhase::connecting);
    createPeerConnection();

    // The capture error is only recorded here. The code first checks whether the session ended
    // during capture, so an ended session sends no refusal.
    std::optional<std::string> captureError;
    try {
        co_await startScreenCapture();
    } catch (const std::exception& e) {
        captureError = e.what();
    }
    if (!self || disposed_ || isFinal(state_.phase)) co_return;
    if (captureError) {
        log("capture failed: " + *captureError);
        // The requester is told "busy", while the local session fails with the more specific
        // "capture_failed".
        refuse(incoming, "busy");
        fail("capture_failed");
        co_return;
    }

    // The accepted answer carries the granted rights and the host's public key, which the
    // controller needs to derive its cipher.
    AnswerMessage answer = answerTo(state_.requestId, true);
    answer.rights = state_.rights;
    answer.hostPubkey = identity_.keyPair.publicKeyBase64();
    s_.signaling.send(answer);
    notify();
}

// Sends the platform, the screen list and the rights, in that order. This happens when the control
// channel opens and again on each "hello".
void SessionEngine::sendHostState()
{
    Json screens = Json::array();
    for (const ScreenInfo& screen : state_.screens) screens.push_back(screen.toJson());
    sendControl(Json{{"t", "host_info"}, {"platform", identity_.platform}});
    sendControl(Json{{"t", "screens"}, {"items", screens}});
    sendControl(Json{{"t", "rights"}, {"rights", sessionRightsToJson(state_.rights)}});
}

QCoro::Task<> SessionEngine::handleHostControl(const std::string& tag, const Json& message)
{
    QPointer<SessionEngine> self(this);
    const JsonReader r(message);
    // The control right is read once, before any await, so a rights change during a native call
    // does not affect this message.
    const bool control = state_.hasRight(SessionRight::control);
    InputInjector& input = s_.input;

    if (tag == "hello") {
        sendHostState();
    } else if (tag == "mouse_move") {
        // Mouse moves go to mover_ rather than straight to the injector.
        if (control) mover_.push(r.number("x"), r.number("y"));
    } else if (tag == "mouse_down" || tag == "mouse_up") {
        if (!control) co_return;
        mover_.dropPending();  // the click carries its own position
        co_await input.mouseButton(buttonNamed(r.text("button")), tag == "mouse_down", r.number("x"), r.number("y"));
    } else if (tag == "wheel") {
        if (control) co_await input.wheel(r.number("x"), r.number("y"), r.number("dx"), r.number("dy"));
    } else if (tag == "key_down" || tag == "key_up") {
        if (control)
            co_await input.key(r.integer("code"), r.optionalString("text"), r.stringList("mods"), tag == "key_down");
    } else if (tag == "key_combo") {
        if (control) co_await input.keyCombo(r.text("name"));
    } else if (tag == "select_screen") {
        // A message without an index selects screen 0.
        co_await switchScreen(r.integer("index", 0));
    } else if (tag == "quality") {
        setQualityMode(parseQualityMode(r.text("mode")));
    } else if (tag == "clipboard") {
        // The clipboard is accepted with either the control right or the clipboard right.
        if (control || state_.hasRight(SessionRight::clipboard)) co_await applyRemoteClipboard(r.text("data"));
    } else if (tag == "chat") {
        appendChat(r.text("text"), false);
    } else if (tag == "privacy") {
        if (!control) co_return;
        const bool on = r.boolean("on");
        state_.privacy = on;
        co_await input.setPrivacyScreen(on);
        // setPrivacyScreen may outlive the engine, so notify runs only if it still exists.
        if (self) notify();
    } else if (tag == "block_input") {
        if (control) co_await input.blockInput(r.boolean("on"));
    } else if (tag == "screenshot") {
        // Screenshots are answered without any right check. A failed capture sends nothing back.
        const std::optional<Bytes> png = co_await input.screenshot();
        if (!self || !png) co_return;
        // A full screen does not fit one message: it goes in pieces, sent back to back.
        for (const Json& part : screenshots_.messagesFor(*png)) sendControl(part);
    } else if (tag == "record") {
        const bool on = r.boolean("on");
        state_.peerRecording = on;
        if (!disposed_) emit sessionEvent(on ? QStringLiteral("recording_on") : QStringLiteral("recording_off"));
        notify();
    } else if (tag == "link_request") {
        co_await answerLinkRequest();
    } else if (tag == "linked") {
        if (!disposed_) emit sessionEvent(QStringLiteral("linked_by_peer"));
        if (options_.onLinkedByPeer) co_await options_.onLinkedByPeer();
    } else if (tag == "end") {
        co_await end("ended_by_client", false);
    }
}

// Replies with the device token, or with refused set when the controller lacks control, no token
// callback is set, or the callback yields nothing.
QCoro::Task<> SessionEngine::answerLinkRequest()
{
    QPointer<SessionEngine> self(this);
    std::optional<std::string> token;
    // Only a controller that may drive this device can link it to an account.
    if (state_.hasRight(SessionRight::control) && options_.deviceTokenForLink) {
        token = co_await options_.deviceTokenForLink();
        if (!self) co_return;
    }
    if (token && !disposed_) emit sessionEvent(QStringLiteral("link_token_sent"));
    sendControl(Json{{"t", "link_token"}, {"device_token", token ? Json(*token) : Json(nullptr)}, {"refused", !token}});
}

}  // namespace pv
