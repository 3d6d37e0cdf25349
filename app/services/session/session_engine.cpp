// State, phases, the end of a session and its clean-up.
#include "app/services/session/session_engine.h"

#include "app/engine/debug_log.h"
#include "app/protocol/bye_message.h"
#include "app/services/signaling/signaling_link.h"

#include <QPointer>

#include <exception>

namespace pv {
namespace {

// Closes and then drops a peer connection that the engine no longer holds.
QCoro::Task<> closePeer(std::unique_ptr<PeerConnection> pc)
{
    try {
        co_await pc->close();
    } catch (const std::exception&) {
        // closing is best effort
    }
}

}  // namespace

SessionEngine::SessionEngine(SessionServices services, SessionIdentity identity, SessionRole role,
                             SessionOptions options, QObject* parent)
    : QObject(parent),
      s_(services),
      identity_(std::move(identity)),
      options_(std::move(options)),
      mover_([&input = services.input](double x, double y) { return input.mouseMove(x, y); }),
      clipboardSync_(new ClipboardSync(
          services.clock, services.clipboard, [this](const std::string& text) { sendClipboard(text); }, this))
{
    state_.role = role;
}

SessionEngine::~SessionEngine()
{
    disposed_ = true;
    stopListening();
    abandonWaits();
    detachFileTransfer();
    closeTransport();
    if (pc_) {
        // Destroying the connection closes it, without waiting for the event loop.
        pc_->disconnect(this);
        pc_.reset();
    }
}

VideoRenderer& SessionEngine::remoteRenderer()
{
    if (!remoteRenderer_) remoteRenderer_ = new VideoRenderer(this);
    return *remoteRenderer_;
}

VideoRenderer& SessionEngine::cameraRenderer()
{
    if (!cameraRenderer_) cameraRenderer_ = new VideoRenderer(this);
    return *cameraRenderer_;
}

void SessionEngine::setPhase(SessionPhase phase)
{
    if (disposed_ || isFinal(state_.phase) || state_.phase == phase) return;
    state_.phase = phase;
    emit phaseChanged(phase);
    emit changed();
}

void SessionEngine::notify()
{
    if (!disposed_) emit changed();
}

void SessionEngine::log(const std::string& line) const
{
    debugLog("peraview: " + line);
}

QCoro::Task<> SessionEngine::end(std::string reason, bool notifyRemote)
{
    if (disposed_ || isFinal(state_.phase)) co_return;
    state_.endReason = reason;
    state_.endedAt = s_.clock.now();
    if (notifyRemote) {
        sendControl(Json{{"t", "end"}, {"reason", reason}});
        if (!state_.remote.pvId.empty()) {
            ByeMessage bye;
            bye.req = state_.requestId;
            bye.to = state_.remote.pvId;
            bye.reason = reason;
            s_.signaling.send(bye);
        }
    }
    setPhase(SessionPhase::ended);
    co_await cleanUp();
}

void SessionEngine::fail(const std::string& reason)
{
    if (disposed_ || isFinal(state_.phase)) return;
    if (state_.errorCode.empty()) state_.errorCode = reason;
    state_.endReason = reason;
    state_.endedAt = s_.clock.now();
    setPhase(SessionPhase::failed);
    cleanUp();
}

void SessionEngine::dispose()
{
    if (disposed_) return;
    disposed_ = true;
    cleanUp();
    if (remoteRenderer_) remoteRenderer_->dispose();
    if (cameraRenderer_) cameraRenderer_->dispose();
}

QCoro::Task<> SessionEngine::cleanUp()
{
    stopStatistics();
    stopCursorUpdates();
    // A move still waiting behind one in flight would land after the keys are released.
    mover_.dropPending();

    // Keys, buttons, the privacy screen and input blocking are given back once, whichever clean-up
    // gets here first.
    NativeRelease release;
    if (state_.role == SessionRole::host && !nativeReleased_) {
        nativeReleased_ = true;
        const bool control = state_.hasRight(SessionRight::control);
        release = {.releaseKeys = control, .privacyOff = state_.privacy, .unblockInput = control};
        state_.privacy = false;
    }
    clipboardSync_->stop();
    reconnectTimer_.reset();
    controlWatch_.reset();
    stopListening();
    abandonWaits();

    QPointer<SessionEngine> self(this);
    co_await releaseNative(s_.input, release);
    if (!self) co_return;  // the destructor closed the rest

    detachFileTransfer();
    stopLocalMedia();
    if (auto stream = std::exchange(screenStream_, nullptr)) stream->dispose();
    closeTransport();
    if (pc_) {
        co_await closePeer(std::move(pc_));
        if (!self) co_return;
    }
    if (cipher_) cipher_->dispose();
    cipher_.reset();
    controlWatch_.reset();
    notify();
}

QCoro::Task<> SessionEngine::releaseNative(InputInjector& input, NativeRelease release)
{
    // The injector reports native failures itself; anything else must not stop the clean-up.
    try {
        if (release.releaseKeys) co_await input.releaseAll();
        if (release.privacyOff) co_await input.setPrivacyScreen(false);
        if (release.unblockInput) co_await input.blockInput(false);
    } catch (const std::exception& e) {
        debugLog(std::string("peraview: native release failed: ") + e.what());
    }
}

void SessionEngine::closeTransport()
{
    // In this order; an error skips the remaining channels.
    try {
        for (auto* channel : {&control_, &files_, &stats_}) {
            if (*channel) (*channel)->close();
        }
    } catch (const std::exception& e) {
        log(std::string("close channel failed: ") + e.what());
    }
    for (auto* channel : {&control_, &files_, &stats_}) {
        if (*channel) (*channel)->disconnect(this);
        channel->reset();
    }
    wiredControl_ = nullptr;
}

void SessionEngine::abandonWaits()
{
    if (pendingAnswer_) pendingAnswer_->complete(AnswerOutcome{});
    pendingAnswer_.reset();
    if (pendingLinkToken_) pendingLinkToken_->complete(std::nullopt);
    pendingLinkToken_.reset();
    renegotiationAnswered();
}

}  // namespace pv
