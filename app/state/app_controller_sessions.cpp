// Session engines of both roles, outgoing sessions, the history and the address book.
#include "app/state/app_controller.h"

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/models/session_right.h"
#include "app/services/account/account_api.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_connection.h"
#include "app/services/store/local_store.h"
#include "app/services/telemetry/telemetry.h"
#include "app/util/uuid.h"

#include <algorithm>
#include <cctype>

namespace pv {
namespace {

// Lowers byte by byte; the cast to unsigned char keeps bytes above 127 out of the negative range
// that std::tolower does not accept.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips spaces, tabs and line breaks at both ends. An empty or all-whitespace string gives "",
// and "  Ann \n" gives "Ann" (begin 2, end 4, length 3).
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Compares lowered copies, so the order ignores case; the stable sort keeps contacts with equal
// names, such as "ann" and "Ann", in their previous order.
void sortByName(std::vector<Contact>& contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const Contact& a, const Contact& b) { return lower(a.name) < lower(b.name); });
}

}  // namespace

// Builds an engine of either role on the controller's shared services, with a default key pair
// when no device keys are loaded. The controller is the engine's Qt parent. Host engines also get
// audio and two callbacks that call back into the controller.
SessionEngine* AppController::newEngine(bool host)
{
    SessionServices services{crypto_, *input_, s_.signaling, s_.rtc, s_.clock, s_.clipboard};
    SessionIdentity identity{myId_, deviceKeys_.value_or(DeviceKeyPair{}), localPeerName(), platform_};
    SessionOptions options;
    options.defaultIce = s_.defaultIce;
    // The token callback is created before its engine exists, so it captures this holder, which is
    // filled right after construction. If the engine or the controller is gone by then, the
    // callback answers nullopt.
    auto self = std::make_shared<QPointer<SessionEngine>>();
    if (host) {
        options.audioEnabled = true;
        QPointer<AppController> controller(this);
        options.deviceTokenForLink = [controller, self]() -> QCoro::Task<std::optional<std::string>> {
            if (!controller || !*self) co_return std::nullopt;
            const RemotePeer peer = (*self)->state().remote;
            co_return co_await controller->deviceTokenForLink(peer.pvId, peer.name);
        };
        options.onLinkedByPeer = [controller]() -> QCoro::Task<> {
            // After a peer links this device, the signaling registration is sent again with a
            // freshly built register message.
            if (controller) controller->s_.signaling.updateRegistration(controller->registerMessage());
            co_return;
        };
    }
    auto* engine = new SessionEngine(services, std::move(identity), host ? SessionRole::host : SessionRole::client,
                                     std::move(options), this);
    *self = engine;
    return engine;
}

SessionEngine* AppController::newHostEngine() { return newEngine(true); }

// The controller is the connection's context object, so the slot dies with the controller;
// removeSession cuts it earlier.
void AppController::watchEngine(SessionEngine* engine)
{
    connect(engine, &SessionEngine::changed, this, [this, engine] { onSessionChanged(engine); });
}

// Runs on every change. An ended or failed engine can start archiving several times, and
// archiveSession's key set lets only the first attempt count.
void AppController::onSessionChanged(SessionEngine* engine)
{
    if (disposed_) return;
    const SessionPhase phase = engine->phase();
    if (phase == SessionPhase::ended || phase == SessionPhase::failed) archiveSession(engine);
    if (engine->role() == SessionRole::host) syncHostWindow();
    notify();
}

// The controller guard is checked after every await, because the controller can be destroyed while
// saving or reporting. The engine is read only before the first await.
QCoro::Task<> AppController::archiveSession(QPointer<SessionEngine> engine)
{
    QPointer<AppController> self(this);
    if (!engine) co_return;
    const SessionState state = engine->state();
    const bool host = engine->role() == SessionRole::host;
    // There is one key per request and role: request id "r7" gives "r7:host" or "r7:client", so
    // the two sides of one request archive separately. Without a request id, the engine's address
    // is the key.
    const std::string key =
        state.requestId.empty() ? "engine:" + std::to_string(reinterpret_cast<std::uintptr_t>(engine.data()))
                                : state.requestId + (host ? ":host" : ":client");
    if (!archivedSessions_.insert(key).second) co_return;

    const bool failed = state.phase == SessionPhase::failed;
    // Only a session with a connected time and a known remote becomes a record. A session that
    // failed before that is only counted as session_failed.
    if (state.connectedAt && !state.remote.pvId.empty()) {
        SessionRecord record;
        record.id = uuidV4();
        record.remotePvId = state.remote.pvId;
        record.remoteName = state.remote.name;
        record.direction = host ? SessionDirection::incoming : SessionDirection::outgoing;
        record.startedAt = *state.connectedAt;
        record.durationS = std::chrono::duration_cast<std::chrono::seconds>(state.elapsed(now())).count();
        record.transport = state.stats.transport;
        history_.insert(history_.begin(), record);
        // The newest record goes first, and only the first historyLimit records are handed to the
        // store.
        std::vector<SessionRecord> kept(history_.begin(),
                                        history_.begin() + std::min(history_.size(), historyLimit));
        for (Contact& c : contacts_)
            if (c.pvId == record.remotePvId) c.lastConnected = *state.connectedAt;
        telemetry_->count(record.transport == Transport::relay ? "session_relay" : "session_p2p");
        // A store failure is only logged; the report to the account and the log entry below still
        // happen.
        try {
            co_await store_->saveHistory(std::move(kept));
            if (!self) co_return;
            co_await store_->saveContacts(contacts_);
            if (!self) co_return;
        } catch (const std::exception& e) {
            debugLog(std::string("history not stored: ") + e.what());
        }
        if (isLoggedIn()) {
            try {
                co_await api_->reportSession(record);
            } catch (...) {
                // The local record stays.
            }
            if (!self) co_return;
        }
    } else if (failed) {
        telemetry_->count("session_failed");
    }
    appendLog(failed ? "failed" : "ended", state.remote.pvId, state.endReason);
    // Locks the screen only when all of these hold: a host session, auto-lock on, a normal end
    // rather than a failure, and the control right held.
    if (host && settings_.autoLock && state.phase == SessionPhase::ended && state.hasRight(SessionRight::control)) {
        co_await input_->lockScreen();
        if (!self) co_return;
    }
    notify();
}

// Returns null once the controller is disposed. Without a rights list, the request asks for
// control, files, clipboard and audio; an empty list stays empty. The engine is listed and watched
// before startAsClient, so changes raised while starting already reach onSessionChanged.
SessionEngine* AppController::connectTo(const std::string& pvId, const std::string& password,
                                        const std::string& authKind, std::optional<std::vector<SessionRight>> rights)
{
    if (disposed_) return nullptr;
    SessionEngine* engine = newEngine(false);
    std::vector<SessionRight> wanted =
        rights.value_or(std::vector<SessionRight>{SessionRight::control, SessionRight::files, SessionRight::clipboard,
                                                  SessionRight::audio});
    clientSessions_.push_back(engine);
    watchEngine(engine);
    notify();
    engine->startAsClient(authKind, PvIds::normalize(pvId), password, std::move(wanted));
    telemetry_->count("session_requested");
    syncHostWindow();
    return engine;
}

// Only client sessions that are connected, connecting or reconnecting are searched, and the first
// match in list order wins.
SessionEngine* AppController::sessionTo(const std::string& pvId) const
{
    const std::string id = PvIds::normalize(pvId);
    for (SessionEngine* e : clientSessions_) {
        const SessionPhase p = e->phase();
        if ((p == SessionPhase::connected || p == SessionPhase::connecting || p == SessionPhase::reconnecting) &&
            e->state().remote.pvId == id)
            return e;
    }
    return nullptr;
}

void AppController::removeSession(SessionEngine* engine)
{
    if (!engine) return;
    // Uses addition rather than || so that both erase calls always run.
    const bool wasListed = std::erase(hostSessions_, engine) + std::erase(clientSessions_, engine) > 0;
    if (!wasListed) return;
    engine->disconnect(this);
    engine->dispose();
    // Deletion waits for the event loop, so the caller's pointer stays usable until control
    // returns there.
    engine->deleteLater();
    syncHostWindow();
    notify();
}

QCoro::Task<> AppController::clearHistory()
{
    QPointer<AppController> self(this);
    history_.clear();
    co_await store_->saveHistory({});
    if (!self) co_return;
    notify();
}

QCoro::Task<> AppController::saveContact(Contact contact)
{
    QPointer<AppController> self(this);
    // A contact without an id never matches, so it counts as new and is created on the account.
    const auto existing =
        std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return !contact.id.empty() && c.id == contact.id; });
    const bool isNew = existing == contacts_.end();
    if (isLoggedIn()) {
        try {
            // One named task: GCC 12 miscompiles a conditional between two co_awaits.
            QCoro::Task<Contact> call = isNew ? api_->createContact(contact) : api_->updateContact(contact);
            Contact answer = co_await std::move(call);
            if (!self) co_return;
            answer.online = contact.online;
            answer.lastSeen = contact.lastSeen;
            contact = std::move(answer);
        } catch (...) {
            // Saved locally unchanged; it reaches the account when edited again while signed in.
        }
        if (!self) co_return;
    }
    // A contact still without an id gets a local UUID here. This happens when signed out or when
    // the account call failed.
    if (contact.id.empty()) contact.id = uuidV4();
    // Works on a copy and assigns it only after sorting, so contacts_ is never seen unsorted.
    std::vector<Contact> next = contacts_;
    const auto it = std::find_if(next.begin(), next.end(), [&](const Contact& c) { return c.id == contact.id; });
    if (it == next.end())
        next.push_back(std::move(contact));
    else
        *it = std::move(contact);
    sortByName(next);
    contacts_ = std::move(next);
    co_await store_->saveContacts(contacts_);
    if (!self) co_return;
    subscribePresence();
    notify();
}

QCoro::Task<> AppController::deleteContact(Contact contact)
{
    QPointer<AppController> self(this);
    // Removes entries matching either the id or the pvId, so another entry under the same pvId
    // goes too.
    std::erase_if(contacts_, [&](const Contact& c) { return c.id == contact.id || c.pvId == contact.pvId; });
    // Records pvId to account id and persists it before flushing, so a deletion not yet sent
    // survives a restart.
    deletedContacts_[contact.pvId] = contact.id;
    notify();
    co_await store_->saveContacts(contacts_);
    if (!self) co_return;
    co_await store_->saveDeletedContacts(deletedContacts_);
    if (!self) co_return;
    subscribePresence();
    co_await flushDeletedContacts();
}

QCoro::Task<> AppController::flushDeletedContacts()
{
    QPointer<AppController> self(this);
    if (!isLoggedIn() || deletedContacts_.empty()) co_return;
    // Indexes and named tasks: GCC 12 mishandles structured bindings and throwing awaits in coroutine loops.
    const std::vector<std::pair<std::string, std::string>> snapshot(deletedContacts_.begin(), deletedContacts_.end());
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const std::string pvId = snapshot[i].first;
        const std::string serverId = snapshot[i].second;
        std::string failure;
        // An empty account id means the contact never reached the account: no call is made and the
        // entry is dropped.
        if (!serverId.empty()) {
            try {
                auto removal = api_->deleteContact(serverId);
                co_await std::move(removal);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (!self) co_return;
        // A failed deletion stays in the map and is retried on the next flush.
        if (failure.empty())
            deletedContacts_.erase(pvId);
        else
            debugLog("contact deletion postponed: " + failure);
    }
    co_await store_->saveDeletedContacts(deletedContacts_);
}

void AppController::setTrustedDevice(const std::string& pvId, bool trusted)
{
    trustedDevices_[PvIds::normalize(pvId)] = trusted;
    notify();
}

std::vector<Contact> AppController::peerContacts() const
{
    std::vector<Contact> out;
    for (const Contact& c : contacts_)
        if (c.pvId != myId_) out.push_back(c);
    return out;
}

// The base is the settings name, or else the device name. The signed-in account's trimmed name is
// put in front unless the base already contains it, ignoring case. Base "Laptop" with account
// "Ann" gives "Ann (Laptop)", base "Ann's laptop" stays as it is, and an empty base gives "Ann".
std::string AppController::localPeerName() const
{
    const std::string base = settings_.displayName.empty() ? deviceName_ : settings_.displayName;
    const std::string accountName = isLoggedIn() && account_ ? trim(account_->displayName) : std::string();
    if (accountName.empty() || lower(base).find(lower(accountName)) != std::string::npos) return base;
    if (base.empty()) return accountName;
    return accountName + " (" + base + ")";
}

}  // namespace pv
