// Incoming requests and hosting: the refusal rules, the proof, the pending list and its countdown,
// host sessions and the compact host window.
#include "app/state/app_controller.h"

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/engine/window_facility.h"
#include "app/models/session_right.h"
#include "app/protocol/incoming_message.h"
#include "app/protocol/presence_message.h"
#include "app/services/desktop/host_window_mode.h"
#include "app/services/desktop/notify_channel.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_connection.h"
#include "app/services/store/local_store.h"
#include "app/services/telemetry/telemetry.h"
#include "app/state/incoming_rules.h"

#include <algorithm>

namespace pv {

void AppController::appendLog(std::string event, std::string remote, std::string detail)
{
    // The timestamp is taken at the call, not when the store writes the entry. A failed write is
    // only logged.
    ConnectionLogEntry entry{now(), std::move(event), std::move(remote), std::move(detail)};
    // The store's appends run one after another in call order.
    [](LocalStore& store, ConnectionLogEntry e) -> QCoro::Task<> {
        try {
            co_await store.appendConnectionLog(std::move(e));
        } catch (const std::exception& ex) {
            debugLog(std::string("connection log failed: ") + ex.what());
        }
    }(*store_, std::move(entry));
}

int AppController::activeHostSessions() const
{
    // Counts connected and connecting sessions but not reconnecting ones, unlike
    // liveHostSessions(); the refusal rules receive this number.
    return static_cast<int>(std::count_if(hostSessions_.begin(), hostSessions_.end(), [](SessionEngine* e) {
        return e->phase() == SessionPhase::connected || e->phase() == SessionPhase::connecting;
    }));
}

void AppController::refuseThrough(const IncomingMessage& message, const std::string& reason)
{
    // A throwaway host engine only sends the refusal. It is never added to hostSessions_ and is
    // disposed at once.
    SessionEngine* engine = newHostEngine();
    engine->refuse(message, reason);
    engine->dispose();
    engine->deleteLater();
}

void AppController::onPresence(const SignalingMessage& message)
{
    const auto* presence = message.as<PresenceMessage>();
    if (!presence) return;
    // Only contacts already in the list are updated; unknown IDs in the message are ignored.
    for (const PresenceItem& item : presence->items) {
        for (Contact& c : contacts_) {
            if (c.pvId != item.pvId) continue;
            c.online = item.online;
            c.lastSeen = item.lastSeen;
        }
    }
    notify();
}

QCoro::Task<> AppController::onIncoming(IncomingMessage message)
{
    QPointer<AppController> self(this);
    const std::string caller = message.from.pvId;
    // The situation is a snapshot taken before any await: lock, time and count of active sessions.
    const incoming_rules::Situation situation{caller, lockedUntil_, now(), activeHostSessions()};
    if (auto refusal = incoming_rules::refusalBeforeProof(settings_, situation)) {
        refuseThrough(message, refusal->reason);
        appendLog("refused", caller, refusal->logDetail);
        co_return;
    }

    const std::optional<std::string> hash = co_await store_->loadPermanentPasswordHash();
    // Checks disposed_ as well, since dispose() can run during the await while the controller
    // still exists.
    if (!self || disposed_) co_return;
    ProofResult result;
    {
        SessionEngine* probe = newHostEngine();
        try {
            // The proof is checked against both the permanent password hash and the current
            // session password.
            result = probe->verifyIncoming(message, hash, sessionPassword_);
        } catch (const std::exception&) {
            // An undecodable proof ends the handling: nothing answered, nothing counted.
            probe->dispose();
            probe->deleteLater();
            co_return;
        }
        probe->dispose();
        probe->deleteLater();
    }

    if (result == ProofResult::invalid) {
        ++failedAttempts_;
        try {
            // A counter that cannot be stored is only logged; the lock below is still applied.
            co_await store_->setFailedAttempts(failedAttempts_);
        } catch (const std::exception& e) {
            debugLog(std::string("failed attempts not stored: ") + e.what());
        }
        if (!self || disposed_) co_return;
        // lockTime() decides from the count whether to lock. The lock runs from now, not from the
        // first failure.
        if (auto lock = incoming_rules::lockTime(failedAttempts_)) lockedUntil_ = now() + *lock;
        refuseThrough(message, "bad_password");
        appendLog("refused", caller, "bad_password");
        telemetry_->count("incoming_bad_password");
        notify();
        co_return;
    }

    // Only a password proves anything: a trusted request leaves the counter as it is.
    if (result != ProofResult::trusted && failedAttempts_ != 0) {
        failedAttempts_ = 0;
        lockedUntil_.reset();
        try {
            co_await store_->setFailedAttempts(0);
        } catch (const std::exception& e) {
            debugLog(std::string("failed attempts not stored: ") + e.what());
        }
        if (!self || disposed_) co_return;
    }
    const bool knownContact =
        std::any_of(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.pvId == caller; });
    const bool trustedContact = std::any_of(contacts_.begin(), contacts_.end(),
                                            [&](const Contact& c) { return c.pvId == caller && c.trusted; });
    // knownContact only marks the queued request, while trustedContact can allow acceptance at
    // once.
    if (incoming_rules::acceptsAtOnce(result, settings_, trustedContact)) {
        appendLog("auto_accepted", caller, message.auth.kind);
        std::vector<SessionRight> rights;
        // An automatic accept never grants recording: every requested right but record is kept.
        for (SessionRight r : message.rights)
            if (r != SessionRight::record) rights.push_back(r);
        try {
            co_await acceptIncoming(message, std::move(rights));
        } catch (const std::exception& e) {
            if (self) debugLog(std::string("accept failed: ") + e.what());
        }
        co_return;
    }

    // The request's countdown starts at the time it is queued here.
    incoming_.push_back(IncomingRequest{message, now(), knownContact});
    appendLog("request", caller, message.from.name);
    bringToFront();
    // A system notification is shown only when the app is not in the foreground; without a caller
    // name it is titled with the formatted ID.
    if (!resumed_) {
        const QString formatted = QString::fromStdString(PvIds::format(caller));
        const QString title = message.from.name.empty() ? formatted : QString::fromStdString(message.from.name);
        s_.notify.showIncoming(title, formatted);
    }
    notify();
}

QCoro::Task<SessionEngine*> AppController::acceptIncoming(IncomingMessage message, std::vector<SessionRight> rights)
{
    QPointer<AppController> self(this);
    const std::string caller = message.from.pvId;
    // Removes the pending request by req, so this serves both the dialog and the automatic accept.
    std::erase_if(incoming_, [&](const IncomingRequest& r) { return r.message.req == message.req; });
    withdrawNotificationIfIdle();

    // A new session from the same device replaces the old one.
    std::vector<SessionEngine*> replaced;
    // Old sessions from the same caller leave the list at once and are ended in the background.
    // Errors of end() are swallowed, and an engine is disposed only if it still exists.
    std::erase_if(hostSessions_, [&](SessionEngine* e) {
        if (e->state().remote.pvId != caller) return false;
        replaced.push_back(e);
        return true;
    });
    for (SessionEngine* old : replaced) {
        [](QPointer<SessionEngine> e) -> QCoro::Task<> {
            try {
                co_await e->end("ended_by_host");
            } catch (...) {
            }
            if (e) {
                e->dispose();
                e->deleteLater();
            }
        }(old);
    }

    // Checked before the new engine is added, so only existing sessions count. With a controller
    // present, {control, audio} becomes {audio} and {control} becomes {}.
    if (hasController()) rights = observerRights(rights);
    // A session password serves one accepted session: renewed before the engine starts, so a second
    // request cannot be accepted with it meanwhile.
    sessionPassword_ = SessionPasswords::generate();
    SessionEngine* engine = newEngine(true);
    // Listed and watched before startAsHost, so screens show the session while it starts.
    hostSessions_.push_back(engine);
    watchEngine(engine);
    notify();
    QPointer<SessionEngine> guard(engine);
    co_await engine->startAsHost(message, rights);
    if (!self || disposed_) co_return nullptr;

    std::string names;
    for (SessionRight r : rights) {
        if (!names.empty()) names += ",";
        names += sessionRightName(r);
    }
    appendLog("accepted", caller, names);
    telemetry_->count("session_hosted");
    syncHostWindow();
    notify();
    // Null if the engine was deleted while starting.
    co_return guard.data();
}

QCoro::Task<> AppController::refuseIncoming(IncomingRequest request)
{
    // Removes only the request with this req; others keep their countdowns.
    std::erase_if(incoming_, [&](const IncomingRequest& r) { return r.message.req == request.message.req; });
    withdrawNotificationIfIdle();
    refuseThrough(request.message, "declined");
    syncHostWindow();
    appendLog("declined", request.message.from.pvId, "");
    notify();
    co_return;
}

void AppController::withdrawNotificationIfIdle()
{
    // The notification goes only when no request is left pending.
    if (incoming_.empty()) s_.notify.cancelIncoming();
}

std::int64_t AppController::secondsLeft(const IncomingRequest& request) const { return request.secondsLeft(now()); }

void AppController::sweepIncoming()
{
    if (disposed_) return;
    std::vector<IncomingRequest> expired;
    for (const IncomingRequest& r : incoming_)
        if (r.secondsLeft(now()) < 1) expired.push_back(r);
    if (expired.empty()) {
        // With nothing expired, notifying only refreshes the dialog's countdown.
        if (!incoming_.empty()) notify();  // the dialog's countdown
        return;
    }
    for (const IncomingRequest& r : expired) {
        refuseThrough(r.message, "timeout");
        std::erase_if(incoming_, [&](const IncomingRequest& p) { return p.message.req == r.message.req; });
        appendLog("expired", r.message.from.pvId, "");
    }
    withdrawNotificationIfIdle();
    syncHostWindow();
    notify();
}

void AppController::syncHostWindow()
{
    const bool live = !liveHostSessions().empty();
    // Expanding lasts for one hosting: it resets once no live host session remains.
    if (!live) hostExpanded_ = false;
    // A question for the user (a request, a link to an account) needs the full window to be read.
    const bool wanted = live && incoming_.empty() && linkConfirmations_.empty() && settings_.miniWhenHosted &&
                        !hostExpanded_ && clientSessions_.empty();
    if (wanted != hostWindow_->isActive()) {
        // A strip that cannot be made leaves the full window for the rest of this hosting.
        if (wanted && !hostWindow_->enter())
            hostExpanded_ = true;
        else if (!wanted)
            hostWindow_->exit();
        notify();
    }
    // No one is watched unseen: a hidden window (started in the background) comes back while hosting.
    if (live && !s_.window.isVisible()) s_.window.show(false);
}

void AppController::expandHostWindow()
{
    // The full window stays until hosting ends, because syncHostWindow() never enters the strip
    // while hostExpanded_ is set.
    hostExpanded_ = true;
    hostWindow_->exit();
    notify();
}

std::vector<SessionRight> AppController::observerRights(const std::vector<SessionRight>& rights)
{
    std::vector<SessionRight> out;
    // An observer keeps at most the audio right; everything else is dropped.
    if (std::find(rights.begin(), rights.end(), SessionRight::audio) != rights.end()) out.push_back(SessionRight::audio);
    return out;
}

bool AppController::canControlWithoutPassword(const std::string& pvId) const
{
    // Needs a signed-in account and a device the account marks as trusted. An unknown device gives
    // false.
    if (!isLoggedIn()) return false;
    const auto it = trustedDevices_.find(PvIds::normalize(pvId));
    return it != trustedDevices_.end() && it->second;
}

std::vector<SessionEngine*> AppController::liveHostSessions() const
{
    std::vector<SessionEngine*> out;
    for (SessionEngine* e : hostSessions_) {
        const SessionPhase p = e->phase();
        // Reconnecting sessions count as live, so the window mode does not change during a
        // reconnect.
        if (p == SessionPhase::connected || p == SessionPhase::connecting || p == SessionPhase::reconnecting)
            out.push_back(e);
    }
    return out;
}

bool AppController::hasController() const
{
    return std::any_of(hostSessions_.begin(), hostSessions_.end(), [](SessionEngine* e) {
        const SessionPhase p = e->phase();
        // Only a connected or connecting session with the control right counts; reconnecting ones
        // do not.
        return (p == SessionPhase::connected || p == SessionPhase::connecting) &&
               e->state().hasRight(SessionRight::control);
    });
}

QCoro::Task<> AppController::setPermanentPassword(std::optional<std::string> password)
{
    QPointer<AppController> self(this);
    std::optional<std::string> hash;
    // Stores the SHA-256 hex of the password's bytes; nullopt clears it. The hash is saved before
    // the settings flag that mirrors it.
    if (password) hash = crypto_.sha256Hex(Bytes(password->begin(), password->end()));
    co_await store_->savePermanentPasswordHash(hash);
    if (!self) co_return;
    co_await updateSettings(settings_.copyWith({.permanentPasswordSet = hash.has_value()}));
}

QCoro::Task<std::optional<std::string>> AppController::deviceTokenForLink(std::string peerId, std::string peerName)
{
    QPointer<AppController> self(this);
    // Gives no token when this device is already linked, an account is signed in here, or account
    // trust is off.
    if (linkedToAccount_ || isLoggedIn() || !settings_.trustAccountDevices) co_return std::nullopt;
    // The token lets the controller's account take this device: never without its user's yes.
    const std::uint64_t id = nextLinkConfirmation_++;
    linkConfirmations_.push_back({id, peerId, peerName});
    Completion<bool> answer;
    linkAnswers_.emplace(id, answer);
    // After linkConfirmationWait (60 s) the timer answers false, so silence counts as a refusal.
    const auto timer = s_.clock.singleShot(linkConfirmationWait, this, [answer] { answer.complete(false); });
    bringToFront();
    notify();
    const bool allow = co_await answer;
    if (!self || disposed_) co_return std::nullopt;
    std::erase_if(linkConfirmations_, [id](const LinkConfirmation& c) { return c.id == id; });
    linkAnswers_.erase(id);
    // Re-checks the window, since the strip stays off while link questions are pending.
    syncHostWindow();
    notify();
    appendLog(allow ? "link_allowed" : "link_refused", peerId, "");
    if (!allow) co_return std::nullopt;
    // The token is loaded only after the user's yes.
    co_return co_await store_->loadDeviceToken();
}

QCoro::Task<std::optional<std::string>> AppController::deviceTokenForLinkForTests(SessionEngine* engine)
{
    const RemotePeer peer = engine->state().remote;
    // Passes the engine's remote peer ID and name, as a link request from that engine would.
    co_return co_await deviceTokenForLink(peer.pvId, peer.name);
}

void AppController::answerLinkConfirmation(std::uint64_t id, bool allow)
{
    const auto it = linkAnswers_.find(id);
    // An unknown or already answered id is ignored.
    if (it != linkAnswers_.end()) it->second.complete(allow);
}

}  // namespace pv
