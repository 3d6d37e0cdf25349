#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "app/engine/completion.h"
#include "app/models/account.h"
#include "app/models/app_settings.h"
#include "app/models/auth_result.h"
#include "app/models/contact.h"
#include "app/protocol/incoming_request.h"
#include "app/models/permission_status.h"
#include "app/models/session_record.h"
#include "app/protocol/register_message.h"
#include "app/protocol/registered_message.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/deeplinks/deep_link_target.h"
#include "app/services/signaling/signaling_status.h"
#include "app/state/app_services.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pv {

class AppShellChannel;
class DeepLinks;
class HostWindowMode;
class InputInjector;
class LocalStore;
class SessionEngine;
class SignalingMessage;
class Telemetry;
class Timer;
enum class SessionPhase;
enum class SessionRight;

// The one owner of the application's state. Screens watch it (changed() after every change) and
// call its operations; they never own an engine or a service. It owns the store, the native input
// client, the deep links, the compact host window and every session engine, and drives the signaling
// connection it is given.
//
// Main thread only. Constructed without I/O; init() once, after the first frame; dispose() once at
// the end (a second call does nothing). Engines listed here stay until removeSession() or dispose():
// hold them in a QPointer across waits.
class AppController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppController)
public:
    // How long a host user has to allow a controller to link this device to its account.
    static constexpr std::chrono::seconds linkConfirmationWait{60};
    static constexpr std::chrono::seconds sweepInterval{1};
    static constexpr std::chrono::seconds telemetryInterval{1800};
    static constexpr std::size_t historyLimit = 250;
    static constexpr std::chrono::seconds bringToFrontTopmost{2};

    // A controller asks to link this device to its account; the host user answers (or not, 60 s).
    struct LinkConfirmation {
        std::uint64_t id = 0;
        std::string peerId;
        std::string peerName;
    };

    explicit AppController(AppServices services, QObject* parent = nullptr);
    ~AppController() override;

    // --- start-up and the end
    QCoro::Task<> init();
    void dispose();
    // Whether the application is in the foreground (the lifecycle's "resumed").
    void didChangeAppLifecycleState(bool resumed);

    // --- state
    bool ready() const { return ready_; }
    bool disposed() const { return disposed_; }
    const std::string& myId() const { return myId_; }
    // The service has confirmed myId() in a "registered" answer.
    bool myIdConfirmed() const { return myIdConfirmed_; }
    const std::string& sessionPassword() const { return sessionPassword_; }
    const AppSettings& settings() const { return settings_; }
    const std::vector<Contact>& contacts() const { return contacts_; }
    const std::vector<SessionRecord>& history() const { return history_; }
    const std::optional<Account>& account() const { return account_; }
    SignalingStatus signalingStatus() const { return signalingStatus_; }
    const PermissionStatus& permissions() const { return permissions_; }
    const std::string& fingerprint() const { return fingerprint_; }
    const std::string& hardwareId() const { return hardwareId_; }
    const std::string& deviceName() const { return deviceName_; }
    const std::string& platform() const { return platform_; }
    const std::string& osVersion() const { return osVersion_; }
    const std::string& appVersion() const { return appVersion_; }
    std::int64_t failedAttempts() const { return failedAttempts_; }
    const std::optional<DateTime>& lockedUntil() const { return lockedUntil_; }
    const std::vector<IncomingRequest>& incoming() const { return incoming_; }
    const std::vector<SessionEngine*>& hostSessions() const { return hostSessions_; }
    const std::vector<SessionEngine*>& clientSessions() const { return clientSessions_; }
    const std::optional<DeepLinkTarget>& pendingLink() const { return pendingLink_; }
    bool hostExpanded() const { return hostExpanded_; }
    bool hostWindowActive() const;
    const std::map<std::string, bool>& trustedDevices() const { return trustedDevices_; }
    const std::optional<std::string>& trustedRefusal() const { return trustedRefusal_; }
    bool linkedToAccount() const { return linkedToAccount_; }
    const std::vector<LinkConfirmation>& linkConfirmations() const { return linkConfirmations_; }
    // Seconds of the request's countdown left, by the controller's clock.
    std::int64_t secondsLeft(const IncomingRequest& request) const;
    DateTime now() const;

    // --- derived values
    bool isLoggedIn() const;
    std::vector<SessionEngine*> liveHostSessions() const;
    bool hasController() const;
    std::vector<Contact> peerContacts() const;
    std::string localPeerName() const;

    // --- operations
    QCoro::Task<> updateSettings(AppSettings settings);
    QCoro::Task<> refreshPermissions();
    void renewSessionPassword();
    QCoro::Task<> copyToClipboard(std::string text);
    QCoro::Task<> connectSignaling();

    // Incoming requests and hosting.
    QCoro::Task<SessionEngine*> acceptIncoming(IncomingMessage message, std::vector<SessionRight> rights);
    QCoro::Task<> refuseIncoming(IncomingRequest request);
    QCoro::Task<> setPermanentPassword(std::optional<std::string> password);
    static std::vector<SessionRight> observerRights(const std::vector<SessionRight>& rights);
    bool canControlWithoutPassword(const std::string& pvId) const;
    void expandHostWindow();
    // The host user's answer to a link request (see linkConfirmations()).
    void answerLinkConfirmation(std::uint64_t id, bool allow);

    // Outgoing sessions, history and contacts. authKind: "session" or "trusted"; no rights: control,
    // files, clipboard and audio.
    SessionEngine* connectTo(const std::string& pvId, const std::string& password, const std::string& authKind = "session",
                             std::optional<std::vector<SessionRight>> rights = std::nullopt);
    SessionEngine* sessionTo(const std::string& pvId) const;
    void removeSession(SessionEngine* engine);
    QCoro::Task<> clearHistory();
    QCoro::Task<> saveContact(Contact contact);
    QCoro::Task<> deleteContact(Contact contact);
    // The connect sheet's memory of a refused password-less connection.
    void setTrustedDevice(const std::string& pvId, bool trusted);
    // The shell consumed the pending deep link.
    void clearPendingLink();
    // Remembered passwords of remote devices.
    QCoro::Task<std::optional<std::string>> loadRemotePassword(std::string pvId);
    QCoro::Task<> saveRemotePassword(std::string pvId, std::optional<std::string> password);
    // The account (signed out when no account service is configured).
    QCoro::Task<AuthResult> login(std::string email, std::string password, std::optional<std::string> totp);
    QCoro::Task<AuthResult> registerAccount(std::string email, std::string password);
    QCoro::Task<AuthResult> oauth(std::string provider, std::string idToken);
    QCoro::Task<> logout();
    // Errors reach the caller.
    QCoro::Task<> deleteAccount();
    // Two-factor set-up: the secret ("secret", "otpauth_url"), then the first code, after which the
    // account is read again. Errors reach the caller.
    QCoro::Task<std::map<std::string, std::string>> beginTwoFactorSetup();
    QCoro::Task<> confirmTwoFactor(std::string code);
    // Errors reach the caller.
    QCoro::Task<> changePassword(std::string current, std::string next, bool signOutOthers,
                                 std::optional<std::string> totp);
    // Never raises.
    QCoro::Task<> syncAccountDataNow() { return syncAccountData(); }
    // Links the host of an outgoing session to the signed-in account: true when the host handed out
    // its token and the account took it. Errors of the session and the service reach the caller.
    QCoro::Task<bool> linkHostToAccount(SessionEngine* engine);
    // Links the host once the session connects; the session then reports "linked_host" or "link_refused".
    void linkWhenConnected(SessionEngine* engine);

    // Brings the window to the front (an incoming request, a second start of the program).
    void bringToFront();

    // What a host engine's link request goes through, for tests.
    QCoro::Task<std::optional<std::string>> deviceTokenForLinkForTests(SessionEngine* engine);

    LocalStore& store() { return *store_; }
    Telemetry& telemetry() { return *telemetry_; }
    InputInjector& input() { return *input_; }
    AppShellChannel& appShell() { return *appShell_; }
    const AppServices& services() const { return s_; }
    AccountApi& api() { return *api_; }

signals:
    void changed();

private:
    // Start-up (app_controller.cpp).
    void notify();
    QCoro::Task<> detectDevice();
    RegisterMessage registerMessage() const;
    void onRegistered(const RegisteredMessage& registered);
    QCoro::Task<> onRegisteredAsync(RegisteredMessage registered);
    void onSignalingStatus(SignalingStatus status);
    void onSignaling(const std::shared_ptr<const SignalingMessage>& message);
    void onDeepLink(const DeepLinkTarget& target);

    // Incoming requests and hosting (app_controller_incoming.cpp).
    QCoro::Task<> onIncoming(IncomingMessage message);
    void onPresence(const SignalingMessage& message);
    SessionEngine* newHostEngine();
    void refuseThrough(const IncomingMessage& message, const std::string& reason);
    void sweepIncoming();
    void syncHostWindow();
    void withdrawNotificationIfIdle();
    QCoro::Task<std::optional<std::string>> deviceTokenForLink(std::string peerId, std::string peerName);
    int activeHostSessions() const;
    void appendLog(std::string event, std::string remote, std::string detail);

    // Sessions, history, contacts (app_controller_sessions.cpp).
    SessionEngine* newEngine(bool host);
    void watchEngine(SessionEngine* engine);
    void onSessionChanged(SessionEngine* engine);
    QCoro::Task<> archiveSession(QPointer<SessionEngine> engine);
    QCoro::Task<> flushDeletedContacts();

    // Account (app_controller_account.cpp).
    void subscribePresence();
    QCoro::Task<> linkDevice();
    QCoro::Task<> syncTrustedFlag();
    QCoro::Task<> syncAccountData();
    QCoro::Task<> afterSignIn(AuthResult result);

    AppServices s_;
    std::unique_ptr<LocalStore> store_;
    std::unique_ptr<AccountApi> api_;
    CryptoService crypto_;
    std::unique_ptr<InputInjector> input_;
    std::unique_ptr<AppShellChannel> appShell_;
    std::unique_ptr<Telemetry> telemetry_;
    DeepLinks* deepLinks_;  // child
    std::unique_ptr<HostWindowMode> hostWindow_;

    bool ready_ = false;
    bool disposed_ = false;
    bool initStarted_ = false;
    std::string myId_;
    bool myIdConfirmed_ = false;
    std::string sessionPassword_;
    std::optional<DeviceKeyPair> deviceKeys_;
    AppSettings settings_;
    std::vector<Contact> contacts_;
    std::vector<SessionRecord> history_;
    std::optional<Account> account_;
    SignalingStatus signalingStatus_ = SignalingStatus::disconnected;
    PermissionStatus permissions_;
    std::string fingerprint_;
    std::string hardwareId_;
    std::string deviceName_;
    std::string platform_;
    std::string osVersion_;
    std::string appVersion_ = "1.0.0";
    std::int64_t failedAttempts_ = 0;
    std::optional<DateTime> lockedUntil_;
    std::vector<IncomingRequest> incoming_;
    std::vector<SessionEngine*> hostSessions_;    // children
    std::vector<SessionEngine*> clientSessions_;  // children
    std::optional<DeepLinkTarget> pendingLink_;
    bool hostExpanded_ = false;
    bool resumed_ = true;
    std::map<std::string, bool> trustedDevices_;
    std::optional<std::string> trustedRefusal_;
    bool linkedToAccount_ = false;
    std::set<std::string> archivedSessions_;
    std::map<std::string, std::string> deletedContacts_;
    std::vector<LinkConfirmation> linkConfirmations_;
    std::map<std::uint64_t, Completion<bool>> linkAnswers_;
    std::uint64_t nextLinkConfirmation_ = 1;

    std::vector<QMetaObject::Connection> subscriptions_;
    std::unique_ptr<Timer> sweepTimer_;
    std::unique_ptr<Timer> telemetryTimer_;
    std::unique_ptr<Timer> topmostTimer_;
};

}  // namespace pv
