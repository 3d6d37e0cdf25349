// The account as the controller keeps it: presence of the contacts, this device's link and trusted
// flag, and the merge of the account's data with the local one.
#include "app/state/app_controller.h"

#include "app/engine/debug_log.h"
#include "app/services/account/account_api.h"
#include "app/services/account/api_exception.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_connection.h"
#include "app/services/store/local_store.h"

#include <algorithm>
#include <cctype>

namespace pv {

// Signed in needs both an account record and an access token held by the API. An account without a
// token counts as signed out, and so does a token without an account.
bool AppController::isLoggedIn() const { return account_.has_value() && api_->hasAccessToken(); }

void AppController::subscribePresence()
{
    // The IDs of peerContacts() are sent whole on each call, with duplicates dropped by a linear
    // search that keeps first-seen order.
    std::vector<std::string> ids;
    for (const Contact& c : peerContacts())
        if (std::find(ids.begin(), ids.end(), c.pvId) == ids.end()) ids.push_back(c.pvId);
    s_.signaling.subscribePresence(ids);
}

// Links only while signed in, using the stored device token and this device's fingerprint. A
// missing or empty token skips the link, and a failed link is only logged; in both cases the
// trusted flag is still synced.
QCoro::Task<> AppController::linkDevice()
{
    // Every resume after an await checks self first, because the controller may be destroyed while
    // a call is pending.
    QPointer<AppController> self(this);
    if (!isLoggedIn()) co_return;
    const std::optional<std::string> token = co_await store_->loadDeviceToken();
    if (!self) co_return;
    if (token && !token->empty()) {
        try {
            co_await api_->linkDevice(*token, fingerprint_);
        } catch (const std::exception& e) {
            if (!self) co_return;
            debugLog(std::string("device link failed: ") + e.what());
        }
        if (!self) co_return;
    }
    co_await syncTrustedFlag();
}

QCoro::Task<> AppController::syncTrustedFlag()
{
    QPointer<AppController> self(this);
    if (!isLoggedIn() || myId_.empty()) co_return;
    // The flag is read before the await, so the value sent and the value that decides
    // trustedRefusal_ are the same even if settings change meanwhile.
    const bool trusted = settings_.trustAccountDevices;
    try {
        co_await api_->setDeviceTrusted(myId_, trusted);
        if (!self) co_return;
        trustedRefusal_.reset();
    } catch (const ApiException& e) {
        if (!self) co_return;
        // A service refusal is remembered only when trust was being turned on. A refused
        // switch-off clears it, and other errors leave trustedRefusal_ as it was.
        trustedRefusal_ = trusted ? std::optional<std::string>(e.code()) : std::nullopt;
        debugLog("trusted flag refused: " + e.code());
    } catch (const std::exception& e) {
        if (!self) co_return;
        debugLog(std::string("trusted flag failed: ") + e.what());
    }
    notify();
}

// The steps run in a fixed order: account, contacts, history, deletions, devices, presence. An
// error stops the remaining steps, keeps what earlier steps already stored, and is only logged.
QCoro::Task<> AppController::syncAccountData()
{
    QPointer<AppController> self(this);
    try {
        Account me = co_await api_->me();
        if (!self) co_return;
        account_ = me;
        co_await store_->saveAccount(me);
        if (!self) co_return;

        const std::vector<Contact> remote = co_await api_->contacts();
        if (!self) co_return;
        std::vector<Contact> merged;
        // Entries are keyed by pvId, and a later put replaces an earlier one in place. A server
        // contact therefore overrides the local one with the same pvId while keeping its position.
        auto put = [&merged](Contact c) {
            auto it = std::find_if(merged.begin(), merged.end(), [&](const Contact& m) { return m.pvId == c.pvId; });
            if (it == merged.end())
                merged.push_back(std::move(c));
            else
                *it = std::move(c);
        };
        for (const Contact& c : contacts_) put(c);
        for (Contact server : remote) {
            // A contact deleted locally stays deleted even if the server still has it. The
            // server's id is recorded against that pvId in deletedContacts_.
            if (deletedContacts_.count(server.pvId)) {
                deletedContacts_[server.pvId] = server.id;  // the local deletion wins
                continue;
            }
            // Online state and last-seen time are local live values, so the server copy takes them
            // from the local contact. A contact new to this device starts offline, and its
            // lastSeen stays as the server sent it.
            const auto local =
                std::find_if(contacts_.begin(), contacts_.end(), [&](const Contact& c) { return c.pvId == server.pvId; });
            if (local != contacts_.end()) {
                server.online = local->online;
                server.lastSeen = local->lastSeen;
            } else {
                server.online = false;
            }
            put(std::move(server));
        }
        // Sorts by name, ignoring case byte by byte, so "Alice" comes before "bob". Stability
        // keeps equal names in merge order, with local contacts first and server-only ones after.
        std::stable_sort(merged.begin(), merged.end(), [](const Contact& a, const Contact& b) {
            auto lower = [](std::string s) {
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
                return s;
            };
            return lower(a.name) < lower(b.name);
        });
        contacts_ = std::move(merged);
        co_await store_->saveContacts(contacts_);
        if (!self) co_return;

        const std::vector<SessionRecord> sessions = co_await api_->sessions();
        if (!self) co_return;
        // History becomes the union of local and server records by id, and a local record wins
        // over a server one with the same id. The result is ordered newest first by startedAt.
        for (const SessionRecord& r : sessions) {
            if (std::none_of(history_.begin(), history_.end(), [&](const SessionRecord& h) { return h.id == r.id; }))
                history_.push_back(r);
        }
        std::stable_sort(history_.begin(), history_.end(),
                         [](const SessionRecord& a, const SessionRecord& b) { return a.startedAt > b.startedAt; });
        co_await store_->saveHistory(history_);
        if (!self) co_return;

        co_await flushDeletedContacts();
        if (!self) co_return;

        const std::vector<Json> devices = co_await api_->devices();
        if (!self) co_return;
        // The map is rebuilt from scratch on each sync. Keys are normalized so
        // canControlWithoutPassword() matches any spelling of an ID. A device without a string
        // pv_id is skipped, and anything but a JSON true counts as untrusted.
        trustedDevices_.clear();
        for (const Json& d : devices) {
            if (!d.is_object() || !d.contains("pv_id") || !d["pv_id"].is_string()) continue;
            const auto trusted = d.find("trusted");
            trustedDevices_[PvIds::normalize(d["pv_id"].get<std::string>())] =
                trusted != d.end() && trusted->is_boolean() && trusted->get<bool>();
        }
        // Subscribing after the merge makes the subscription cover the new contact list.
        subscribePresence();
    } catch (const std::exception& e) {
        if (!self) co_return;
        debugLog(std::string("account sync failed: ") + e.what());
    }
    // Notifies after a failure too, so screens show whatever steps did finish.
    if (self) notify();
}

QCoro::Task<AuthResult> AppController::login(std::string email, std::string password, std::optional<std::string> totp)
{
    QPointer<AppController> self(this);
    // Errors of the service reach the caller. afterSignIn runs only while the controller lives,
    // but the result is returned either way.
    AuthResult result = co_await api_->login(std::move(email), std::move(password), std::move(totp));
    if (!self) co_return result;
    co_await afterSignIn(result);
    co_return result;
}

QCoro::Task<AuthResult> AppController::registerAccount(std::string email, std::string password)
{
    QPointer<AppController> self(this);
    AuthResult result = co_await api_->registerAccount(std::move(email), std::move(password), settings_.locale, fingerprint_);
    if (!self) co_return result;
    co_await afterSignIn(result);
    co_return result;
}

QCoro::Task<AuthResult> AppController::oauth(std::string provider, std::string idToken)
{
    QPointer<AppController> self(this);
    AuthResult result = co_await api_->oauth(std::move(provider), std::move(idToken));
    if (!self) co_return result;
    co_await afterSignIn(result);
    co_return result;
}

QCoro::Task<> AppController::afterSignIn(AuthResult result)
{
    QPointer<AppController> self(this);
    // Only a result carrying a user signs in. Any other result changes no state and just notifies.
    if (result.user) {
        account_ = result.user;
        // The device link and trusted flag are set before the data pull, so the pull already sees
        // them.
        co_await linkDevice();
        if (!self) co_return;
        co_await syncAccountData();
        if (!self) co_return;
    }
    notify();
}

QCoro::Task<> AppController::logout()
{
    QPointer<AppController> self(this);
    // Clears this device's trusted flag while the token is still valid. A failure there does not
    // stop the sign-out.
    if (!myId_.empty() && isLoggedIn()) {
        try {
            co_await api_->setDeviceTrusted(myId_, false);
        } catch (...) {
            // Signing out goes on.
        }
        if (!self) co_return;
    }
    // A failed logout reaches the caller and leaves the local account, trusted devices and refusal
    // untouched.
    co_await api_->logout();
    if (!self) co_return;
    account_.reset();
    trustedDevices_.clear();
    trustedRefusal_.reset();
    notify();
}

QCoro::Task<> AppController::deleteAccount()
{
    QPointer<AppController> self(this);
    // The account is cleared only after the service confirms the deletion. An error reaches the
    // caller and leaves it set.
    co_await api_->deleteAccount();
    if (!self) co_return;
    account_.reset();
    notify();
}

QCoro::Task<std::map<std::string, std::string>> AppController::beginTwoFactorSetup()
{
    // Returns the service's task directly: nothing of the controller is touched afterwards, so no
    // guard is needed.
    return api_->totpSetup();
}

QCoro::Task<> AppController::confirmTwoFactor(std::string code)
{
    QPointer<AppController> self(this);
    co_await api_->totpConfirm(std::move(code));
    if (!self) co_return;
    // Reads the account again so the new two-factor state shows.
    co_await syncAccountData();
}

QCoro::Task<> AppController::changePassword(std::string current, std::string next, bool signOutOthers,
                                            std::optional<std::string> totp)
{
    return api_->changePassword(std::move(current), std::move(next), signOutOthers, std::move(totp));
}

QCoro::Task<bool> AppController::linkHostToAccount(SessionEngine* engine)
{
    QPointer<AppController> self(this);
    QPointer<SessionEngine> guard(engine);
    // Returns false without a request when signed out or when the engine is already gone.
    if (!isLoggedIn() || !guard) co_return false;
    const std::optional<std::string> token = co_await guard->requestLinkToken();
    if (!self || !guard || !token) co_return false;
    // Passes an empty fingerprint, unlike linkDevice(), which sends this device's own.
    co_await api_->linkDevice(*token, "");
    if (!self) co_return false;
    // If the session ended during the link, the engine is not told. The account is still synced
    // and true returned.
    if (guard) guard->notifyLinked();
    co_await syncAccountData();
    co_return true;
}

void AppController::linkWhenConnected(SessionEngine* engine)
{
    QPointer<SessionEngine> guard(engine);
    // The done flag is shared by every copy of check, so linking starts at most once. It also
    // stops watching once the session ends or fails.
    auto done = std::make_shared<bool>(false);
    auto check = [this, guard, done] {
        if (*done || !guard) return;
        const SessionPhase p = guard->phase();
        if (p == SessionPhase::ended || p == SessionPhase::failed) {
            *done = true;
            return;
        }
        if (p != SessionPhase::connected) return;
        *done = true;
        // Runs detached: an error is logged, and any outcome but a true link is reported as
        // "link_refused". A controller that is already gone also yields "link_refused".
        [](QPointer<AppController> c, QPointer<SessionEngine> e) -> QCoro::Task<> {
            bool linked = false;
            try {
                if (c) {
                    auto linking = c->linkHostToAccount(e);
                    linked = co_await std::move(linking);
                }
            } catch (const std::exception& ex) {
                debugLog(std::string("link failed: ") + ex.what());
            }
            if (e) e->publishEvent(linked ? QStringLiteral("linked_host") : QStringLiteral("link_refused"));
        }(this, guard);
    };
    // Runs check on every engine change and once at once, in case the session is already
    // connected. The connection's context is the controller, so the callback stops with it.
    connect(engine, &SessionEngine::changed, this, check);
    check();
}

}  // namespace pv
