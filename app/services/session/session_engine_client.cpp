// The controller side: the request and its answer, the user's input, and what the host sends.
#include "app/services/session/session_engine.h"

#include "app/engine/with_timeout.h"
#include "app/protocol/connect_message.h"
#include "app/protocol/sdp_codecs.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/session/initials.h"
#include "app/services/signaling/signaling_link.h"
#include "app/util/base64.h"
#include "app/util/json_reader.h"
#include "app/util/uuid.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

// Copies the bytes into a new QByteArray, so the result does not depend on the lifetime of the
// source buffer.
QByteArray byteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Runs the whole controller handshake in order: it builds the signed request, waits for the host's
// answer or an error or the timeout, derives the cipher from the answer, then creates the peer
// connection and its channels and sends the offer. Every early exit either calls fail or returns
// quietly when the session has already ended.
QCoro::Task<> SessionEngine::startAsClient(std::string authKind, std::string hostId, std::string password,
                                           std::vector<SessionRight> rights)
{
    // Each co_await below can outlive this object, so every resume checks this guard before
    // touching members.
    QPointer<SessionEngine> self(this);
    ice_ = currentIceConfig();
    state_.requestId = uuidV4();
    state_.remote = RemotePeer{.pvId = hostId};
    state_.rights = rights;
    // This is provisional and based on the requested rights; it is recomputed from the rights the
    // host actually grants once the answer arrives.
    state_.viewOnly = !state_.hasRight(SessionRight::control);

    nonce_ = s_.crypto.randomNonce();
    // A trusted request carries no password proof. Any other kind binds the own id, the host id,
    // the fresh nonce and the password together.
    const Bytes proof = authKind == "trusted" ? Bytes{} : s_.crypto.proof(identity_.ownId, hostId, nonce_, password);

    // The check comes before listen and before any phase change, so an offline start only records
    // the error code and fails.
    if (s_.signaling.status() != SignalingStatus::connected) {
        state_.errorCode = "signaling_offline";
        fail("signaling_offline");
        co_return;
    }

    // Listening starts before the request goes out, so an immediate answer or error for this
    // request id cannot be missed.
    listen();
    setPhase(SessionPhase::requesting);
    pendingAnswer_.emplace();
    // The waiter awaits this copy while onSignalingMessage completes pendingAnswer_, so the two
    // handles must refer to the same completion.
    const Completion<AnswerOutcome> pending = *pendingAnswer_;

    ConnectMessage request;
    request.req = state_.requestId;
    request.hostId = hostId;
    request.from = RemotePeer{.pvId = identity_.ownId,
                              .name = identity_.ownName,
                              .initials = initials(identity_.ownName),
                              .pubkey = identity_.keyPair.publicKeyBase64(),
                              .platform = identity_.platform};
    request.rights = rights;
    request.auth = ConnectAuth{.kind = authKind, .nonce = base64::encode(nonce_), .proof = base64::encode(proof)};
    s_.signaling.send(request);
    setPhase(SessionPhase::waitingAcceptance);

    // The lambda captures nothing and takes the completion by value, so the coroutine frame owns
    // everything it awaits.
    auto wait = [](Completion<AnswerOutcome> answer) -> QCoro::Task<AnswerOutcome> { co_return co_await answer; };
    // withTimeout yields no value when answerWait runs out first, and that case is reported below
    // as "timeout".
    std::optional<AnswerOutcome> outcome = co_await withTimeout(s_.clock, answerWait, wait(pending));
    if (!self || disposed_) co_return;
    // After this reset, a later error for the same request no longer completes a waiter;
    // onSignalingMessage fails the session with it instead.
    pendingAnswer_.reset();
    if (!outcome) {
        fail("timeout");
        co_return;
    }
    // A signaling error replaces the answer; its code and any retryAfter are kept in the state so
    // the UI can show them.
    if (outcome->error) {
        state_.errorCode = outcome->error->code;
        state_.retryAfter = outcome->error->retryAfter;
        fail(outcome->error->code);
        co_return;
    }
    if (!outcome->answer || isFinal(state_.phase)) co_return;  // ended meanwhile
    const AnswerMessage& answer = *outcome->answer;
    if (!answer.accepted) {
        fail(answer.reason.value_or("declined"));
        co_return;
    }

    // For example, a request for control and clipboard answered with only clipboard leaves
    // viewOnly true and sets controlRefused. A request that never asked for control leaves
    // controlRefused false.
    const bool controlRequested = state_.hasRight(SessionRight::control);
    state_.rights = answer.rights;
    state_.viewOnly = !state_.hasRight(SessionRight::control);
    state_.controlRefused = controlRequested && state_.viewOnly;
    remotePublicKey_ = base64::decode(answer.hostPubkey.value_or(""));
    state_.remote = RemotePeer{.pvId = hostId, .pubkey = answer.hostPubkey.value_or("")};
    // This runs only after remotePublicKey_ and the remote peer id are set from the answer,
    // because the cipher and the fingerprint are derived from both.
    deriveCipher(true);

    setPhase(SessionPhase::connecting);
    createPeerConnection();
    // The controller creates all three channels, and the host receives them through onDataChannel.
    // Only "stats" is unordered.
    control_ = pc_->createDataChannel("control", DataChannelInit{.ordered = true, .maxRetransmits = std::nullopt});
    files_ = pc_->createDataChannel("files", DataChannelInit{.ordered = true, .maxRetransmits = std::nullopt});
    stats_ = pc_->createDataChannel("stats", DataChannelInit{.ordered = false, .maxRetransmits = std::nullopt});
    wireChannels();
    // Receive-only transceivers make the offer ask for the host's video and audio without sending
    // any media of its own.
    pc_->addReceiveOnlyTransceiver(MediaKind::video);
    pc_->addReceiveOnlyTransceiver(MediaKind::audio);

    QPointer<PeerConnection> pc(pc_.get());
    SessionDescription offer;
    // An end or dispose while the offer is made leaves the connection open until its close completes:
    // the offer must not go out then.
    const auto over = [&] { return !self || !pc || disposed_ || isFinal(state_.phase); };
    try {
        offer = co_await pc->createOffer();
        if (over()) co_return;
        co_await pc->setLocalDescription(offer);
    } catch (const std::exception&) {
        // A session ended meanwhile closed the connection under the offer: nothing to report.
        if (!self || disposed_ || isFinal(state_.phase)) co_return;
        throw;
    }
    if (over()) co_return;
    SdpMessage message;
    message.req = state_.requestId;
    message.to = hostId;
    // Only the signaled copy prefers H264; the local description keeps the offer as it was
    // created.
    message.desc = {offer.type, preferH264(offer.sdp)};
    s_.signaling.send(message);
}

// All input senders drop the event unless canControl allows it. Coordinates pass through unchanged
// to the host, which reads them with the same keys.
void SessionEngine::mouseMove(double x, double y)
{
    if (canControl()) sendControl(Json{{"t", "mouse_move"}, {"x", x}, {"y", y}});
}

void SessionEngine::mouseButton(MouseButton button, bool down, double x, double y)
{
    if (!canControl()) return;
    sendControl(Json{{"t", down ? "mouse_down" : "mouse_up"}, {"x", x}, {"y", y}, {"button", mouseButtonName(button)}});
}

void SessionEngine::wheel(double x, double y, double dx, double dy)
{
    if (canControl()) sendControl(Json{{"t", "wheel"}, {"x", x}, {"y", y}, {"dx", dx}, {"dy", dy}});
}

void SessionEngine::key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down)
{
    if (!canControl()) return;
    sendControl(Json{{"t", down ? "key_down" : "key_up"},
                     {"code", code},
                     {"text", text ? Json(*text) : Json(nullptr)},
                     {"mods", mods}});
}

void SessionEngine::keyCombo(const std::string& name)
{
    if (canControl()) sendControl(Json{{"t", "key_combo"}, {"name", name}});
}

// This does not check the granted rights. A later "rights" message without control forces the flag
// back to true.
void SessionEngine::setViewOnly(bool value)
{
    state_.viewOnly = value;
    notify();
}

// This is sent without a canControl check. The host replies with "screenshot_data" or with a
// series of "screenshot_part" messages.
void SessionEngine::requestScreenshot()
{
    sendControl(Json{{"t", "screenshot"}});
}

// This resolves to the device token. It resolves to nullopt when the host refuses, when
// linkTokenWait elapses, or when a newer request supersedes this one.
QCoro::Task<std::optional<std::string>> SessionEngine::requestLinkToken()
{
    if (pendingLinkToken_) pendingLinkToken_->complete(std::nullopt);  // a newer request replaces it
    const Completion<std::optional<std::string>> pending;
    pendingLinkToken_ = pending;
    sendControl(Json{{"t", "link_request"}});

    auto wait = [](Completion<std::optional<std::string>> token) -> QCoro::Task<std::optional<std::string>> {
        co_return co_await token;
    };
    std::optional<std::optional<std::string>> token = co_await withTimeout(s_.clock, linkTokenWait, wait(pending));
    // The timeout case and the refused case both collapse into the same nullopt.
    co_return token ? *token : std::nullopt;
}

void SessionEngine::notifyLinked()
{
    sendControl(Json{{"t", "linked"}});
}

// Tags that are not listed here are ignored. Each branch reads its fields through JsonReader.
QCoro::Task<> SessionEngine::handleClientControl(const std::string& tag, const Json& message)
{
    const JsonReader r(message);
    if (tag == "screens") {
        std::vector<ScreenInfo> screens;
        if (const Json* items = r.array("items")) {
            // A missing "items" array replaces the screen list with an empty one.
            for (const Json& item : *items) screens.push_back(ScreenInfo::fromJson(item));
        }
        state_.screens = std::move(screens);
        notify();
    } else if (tag == "cursor") {
        handleCursor(message);
    } else if (tag == "clipboard") {
        co_await applyRemoteClipboard(r.text("data"));
    } else if (tag == "chat") {
        appendChat(r.text("text"), false);
    } else if (tag == "rights") {
        state_.rights = readSessionRights(r, "rights");
        // Losing control forces view only; getting it back leaves the user's choice alone.
        if (!state_.hasRight(SessionRight::control)) state_.viewOnly = true;
        notify();
    } else if (tag == "screenshot_data") {
        if (!r.has("png")) co_return;
        const Bytes png = base64::decode(r.text("png"));
        if (!disposed_) emit screenshotReceived(byteArray(png));
    } else if (tag == "screenshot_part") {
        // screenshots_ gathers the parts and yields the PNG only once the last part arrives.
        const std::optional<Bytes> png = screenshots_.receive(message);
        if (png && !disposed_) emit screenshotReceived(byteArray(*png));
    } else if (tag == "host_info") {
        state_.remotePlatform = r.text("platform");
        notify();
    } else if (tag == "link_token") {
        if (!pendingLinkToken_) co_return;
        // The pending completion is cleared before it is completed, so a duplicate "link_token"
        // finds nothing pending and is dropped.
        const Completion<std::optional<std::string>> pending = *std::exchange(pendingLinkToken_, std::nullopt);
        pending.complete(r.boolean("refused") ? std::nullopt : r.optionalString("device_token"));
    } else if (tag == "end") {
        co_await end("ended_by_host", false);
    }
}

void SessionEngine::handleCursor(const Json& message)
{
    // Every key but "sw" is required with its type; anything else leaves the previous shape.
    const auto number = [&message](const char* key) -> std::optional<std::int64_t> {
        const auto it = message.find(key);
        if (it == message.end() || !it->is_number()) return std::nullopt;
        // truncateToInt converts the number, so fractional values are truncated; for example, 3.7
        // gives 3.
        return truncateToInt(*it);
    };
    const auto png = message.find("png");
    const auto w = number("w"), h = number("h"), hx = number("hx"), hy = number("hy");
    // A missing or mistyped field returns before any change, so the previous cursor stays in
    // place.
    if (png == message.end() || !png->is_string() || !w || !h || !hx || !hy) return;
    RemoteCursor cursor;
    try {
        // A PNG field that cannot be decoded also leaves the previous cursor untouched.
        cursor.png = base64::decode(png->get<std::string>());
    } catch (const std::exception&) {
        return;
    }
    cursor.w = *w;
    cursor.h = *h;
    cursor.hx = *hx;
    cursor.hy = *hy;
    cursor.sw = number("sw").value_or(0);
    state_.remoteCursor = std::move(cursor);
    notify();
}

}  // namespace pv
