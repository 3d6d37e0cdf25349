// The controller's construction, start-up, registration with the service, settings and the end.
#include "app/state/app_controller.h"

#include <QGuiApplication>

#include "app/engine/clipboard.h"
#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/engine/device_info.h"
#include "app/engine/window_facility.h"
#include "app/protocol/error_message.h"
#include "app/protocol/incoming_message.h"
#include "app/protocol/signaling_message.h"
#include "app/services/account/account_api.h"
#include "app/services/account/signed_out_account_api.h"
#include "app/services/deeplinks/deep_links.h"
#include "app/services/desktop/app_shell_channel.h"
#include "app/services/desktop/host_window_mode.h"
#include "app/services/desktop/notify_channel.h"
#include "app/services/ids/hardware_id.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/ids/session_passwords.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_connection.h"
#include "app/services/store/local_store.h"
#include "app/services/telemetry/telemetry.h"
#include "app/util/own_platform.h"

#include <typeinfo>

namespace pv {

// api_ is built from *store_, which relies on store_ being declared before api_. Without a makeApi
// factory, the controller runs signed out.
AppController::AppController(AppServices services, QObject* parent)
    : QObject(parent),
      s_(std::move(services)),
      store_(std::make_unique<LocalStore>(s_.preferences, s_.secureStorage, s_.dataProtection, s_.clock)),
      api_(s_.makeApi ? s_.makeApi(*store_) : std::make_unique<SignedOutAccountApi>()),
      input_(std::make_unique<InputInjector>(s_.messenger)),
      appShell_(std::make_unique<AppShellChannel>(s_.messenger)),
      telemetry_(std::make_unique<Telemetry>(s_.telemetryUpload, "1.0.0", std::string(ownPlatform()))),
      deepLinks_(new DeepLinks(s_.appLinks, s_.webDomains, this)),
      hostWindow_(std::make_unique<HostWindowMode>(s_.window))
{
}

// dispose() returns at once when it has already run, so an earlier explicit dispose is not
// repeated.
AppController::~AppController() { dispose(); }

DateTime AppController::now() const { return s_.clock.now(); }

void AppController::notify()
{
    // After dispose() no change signal reaches the UI.
    if (!disposed_) emit changed();
}

QCoro::Task<> AppController::init()
{
    // Runs once: a second call, or a call after dispose(), does nothing.
    if (initStarted_ || disposed_) co_return;
    initStarted_ = true;
    // Each co_await below can outlive the controller, so self is checked after every resume before
    // any member is touched.
    QPointer<AppController> self(this);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        subscriptions_.push_back(connect(app, &QGuiApplication::applicationStateChanged, this,
                                         [this](Qt::ApplicationState state) {
                                             didChangeAppLifecycleState(state == Qt::ApplicationActive);
                                         }));
    }
    // Settings load first because detectDevice() reads settings_.deviceName and registerMessage()
    // reads acceptsIncoming and trustAccountDevices.
    settings_ = co_await store_->loadSettings();
    if (!self) co_return;
    contacts_ = co_await store_->loadContacts();
    if (!self) co_return;
    const std::map<std::string, std::string> deleted = co_await store_->loadDeletedContacts();
    if (!self) co_return;
    // Entries merge into deletedContacts_ rather than replacing it.
    for (const auto& [id, serverId] : deleted) deletedContacts_[id] = serverId;
    if (!self) co_return;
    history_ = co_await store_->loadHistory();
    if (!self) co_return;
    account_ = co_await store_->loadAccount();
    if (!self) co_return;
    failedAttempts_ = co_await store_->failedAttempts();
    if (!self) co_return;
    co_await api_->init();
    if (!self) co_return;

    // Must finish before connectSignaling(), whose register message carries the name, platform and
    // hardware id this fills.
    co_await detectDevice();
    if (!self) co_return;

    deviceKeys_ = co_await store_->loadDeviceKeyPair();
    if (!self) co_return;
    // On first start a key pair is generated and stored, so later starts register with the same
    // public key.
    if (!deviceKeys_) {
        deviceKeys_ = crypto_.generateDeviceKeyPair();
        co_await store_->saveDeviceKeyPair(*deviceKeys_);
        if (!self) co_return;
    }
    // Empty until the service assigns an id or connectSignaling() falls back to a local one.
    myId_ = (co_await store_->loadPvId()).value_or("");
    if (!self) co_return;
    sessionPassword_ = SessionPasswords::generate();
    telemetry_->setEnabled(settings_.telemetry);
    co_await refreshPermissions();
    if (!self) co_return;
    // No provisioning source exists on this platform.

    ready_ = true;
    // ready_ is raised before signaling starts, so the UI can show local data while the connection
    // is still being made.
    notify();

    // The signaling slots are connected before connectSignaling(), so status changes during the
    // connect attempt are seen.
    subscriptions_.push_back(connect(&s_.signaling, &SignalingLink::statusChanged, this,
                                     &AppController::onSignalingStatus));
    subscriptions_.push_back(connect(&s_.signaling, &SignalingLink::messageReceived, this,
                                     &AppController::onSignaling));
    connectSignaling();
    subscriptions_.push_back(connect(deepLinks_, &DeepLinks::targetReceived, this, &AppController::onDeepLink));
    deepLinks_->init();
    sweepTimer_ = s_.clock.periodic(sweepInterval, this, [this] { sweepIncoming(); });
    telemetryTimer_ = s_.clock.periodic(telemetryInterval, this, [this] { telemetry_->flush(); });
    // Account data syncs only when isLoggedIn() holds at the end of start-up.
    if (isLoggedIn()) syncAccountData();
}

QCoro::Task<> AppController::detectDevice()
{
    QPointer<AppController> self(this);
    // appVersion_ keeps its prior value when the device reports no version.
    if (auto version = s_.deviceInfo.appVersion()) appVersion_ = *version;
    telemetry_->setAppVersion(appVersion_);
    platform_ = std::string(ownPlatform());
    std::string machine;
    try {
        auto details = s_.deviceInfo.details();
        if (!details) throw std::runtime_error("not available");
        osVersion_ = details->osVersion;
        deviceName_ = details->computerName;
        machine = details->machineId;
    } catch (const std::exception& e) {
        debugLog(std::string("device info failed: ") + e.what());
    }
    // Machine id sources, in order: device details, then the native side, then the store's own id.
    if (machine.empty()) {
        // The native id gets the profile appended, e.g. "abc" with profile "work" becomes
        // "abc:work". An empty native id falls through to the store.
        machine = (co_await input_->machineId()).value_or("");
        if (!self) co_return;
        // The native side knows nothing of profiles: keep a second installation a device of its own.
        if (!machine.empty() && !s_.profile.isEmpty()) machine += ":" + s_.profile.toStdString();
    }
    if (machine.empty()) {
        machine = co_await store_->machineId();
        if (!self) co_return;
    }
    if (!settings_.deviceName.empty()) deviceName_ = settings_.deviceName;
    // Name order: the settings name, then the computer name, then "Peraview".
    if (deviceName_.empty()) deviceName_ = "Peraview";
    fingerprint_ = crypto_.hardwareFingerprint(platform_, machine);
    try {
        // With profile "work", the id becomes the digest of the computed id plus "|profile:work".
        // Any exception leaves hardwareId_ empty.
        hardwareId_ = HardwareId().compute(platform_, machine);
        // The network adapter is shared by every installation on the machine: a profile makes its own.
        if (!s_.profile.isEmpty()) hardwareId_ = HardwareId::digest(hardwareId_ + "|profile:" + s_.profile.toStdString());
    } catch (const std::exception& e) {
        debugLog(std::string("hardware id failed: ") + typeid(e).name());
        hardwareId_.clear();
    }
}

RegisterMessage AppController::registerMessage() const
{
    RegisterMessage m;
    // Without device keys the message carries no public key.
    if (deviceKeys_) m.pubkey = deviceKeys_->publicKeyBase64();
    m.device.name = deviceName_;
    m.device.platform = platform_;
    m.device.osVersion = osVersion_;
    m.device.appVersion = appVersion_;
    m.acceptsIncoming = settings_.acceptsIncoming;
    m.hardwareId = hardwareId_;
    m.trusted = settings_.trustAccountDevices;
    return m;
}

QCoro::Task<> AppController::connectSignaling()
{
    QPointer<AppController> self(this);
    std::string failure;
    try {
        RegisterMessage message = registerMessage();
        message.deviceToken = co_await store_->loadDeviceToken();
        // Both guards are needed: dispose() can run while the object still exists, and this check
        // stops the connect from going on after it.
        if (!self || disposed_) co_return;
        RegisteredMessage registered = co_await s_.signaling.connect(std::move(message));
        if (!self || disposed_) co_return;
        co_await onRegisteredAsync(std::move(registered));
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!self || disposed_) co_return;
    debugLog("signaling connect failed: " + failure);
    // When registration fails before any id is known, a locally generated id is saved, so the
    // device still shows one.
    if (myId_.empty()) {
        myId_ = PvIds::generate();
        co_await store_->savePvId(myId_);
        if (!self) co_return;
    }
    notify();
}

void AppController::onRegistered(const RegisteredMessage& registered) { onRegisteredAsync(registered); }

QCoro::Task<> AppController::onRegisteredAsync(RegisteredMessage registered)
{
    QPointer<AppController> self(this);
    if (!registered.pvId.empty()) {
        // Logs the first confirmation and every change of id, not each repeated registration.
        if (!myIdConfirmed_ || registered.pvId != myId_) debugLog("registered: " + registered.pvId);
        myIdConfirmed_ = true;
        // The store is written only when the id differs from the one held.
        if (registered.pvId != myId_) {
            myId_ = registered.pvId;
            co_await store_->savePvId(myId_);
            if (!self) co_return;
        }
    }
    if (!registered.deviceToken.empty()) {
        co_await store_->saveDeviceToken(registered.deviceToken);
        if (!self) co_return;
    }
    linkedToAccount_ = registered.linked;
    // trustedRefusal_ changes only while trusting account devices is on. A trusted answer, or one
    // without a reason, clears it.
    if (settings_.trustAccountDevices) {
        if (registered.trusted || registered.trustedReason.empty())
            trustedRefusal_.reset();
        else
            trustedRefusal_ = registered.trustedReason;
    }
    co_await linkDevice();
    if (!self) co_return;
    notify();
}

void AppController::onSignalingStatus(SignalingStatus status)
{
    signalingStatus_ = status;
    // Presence is subscribed on every status change to connected, reconnects included.
    if (status == SignalingStatus::connected) subscribePresence();
    notify();
}

void AppController::onSignaling(const std::shared_ptr<const SignalingMessage>& message)
{
    if (disposed_ || !message) return;
    // Registered and incoming messages are matched by type, presence by its type name; anything
    // else is ignored.
    if (const auto* registered = message->as<RegisteredMessage>()) {
        onRegistered(*registered);
    } else if (message->type() == "presence") {
        onPresence(*message);
    } else if (const auto* incoming = message->as<IncomingMessage>()) {
        onIncoming(*incoming);
    }
}

void AppController::onDeepLink(const DeepLinkTarget& target)
{
    // A new link replaces any one not yet handled.
    pendingLink_ = target;
    notify();
}

void AppController::clearPendingLink()
{
    // Clearing with no pending link sends no change signal.
    if (!pendingLink_) return;
    pendingLink_.reset();
    notify();
}

void AppController::didChangeAppLifecycleState(bool resumed)
{
    resumed_ = resumed;
    // Returning to the foreground with no pending incoming request withdraws the incoming
    // notification.
    if (resumed && incoming_.empty()) s_.notify.cancelIncoming();
}

QCoro::Task<> AppController::updateSettings(AppSettings next)
{
    QPointer<AppController> self(this);
    // Changes are measured against the old settings before these are overwritten.
    const bool incomingChanged = next.acceptsIncoming != settings_.acceptsIncoming;
    const bool trustChanged = next.trustAccountDevices != settings_.trustAccountDevices;
    settings_ = std::move(next);
    telemetry_->setEnabled(settings_.telemetry);
    if (!settings_.deviceName.empty()) deviceName_ = settings_.deviceName;
    co_await store_->saveSettings(settings_);
    if (!self) co_return;
    // The service is told again only when a field it receives changed: acceptsIncoming or
    // trustAccountDevices.
    if (incomingChanged || trustChanged) s_.signaling.updateRegistration(registerMessage());
    if (trustChanged) {
        co_await syncTrustedFlag();
        if (!self) co_return;
    }
    if (isLoggedIn()) {
        try {
            co_await api_->putBlocklist(settings_.allowList, settings_.blockList);
        } catch (...) {
            // The local settings are saved; the account gets the lists with the next change.
        }
        // A failed blocklist upload still ends in notify(), because the settings are already saved
        // locally.
        if (!self) co_return;
    }
    notify();
}

QCoro::Task<> AppController::refreshPermissions()
{
    QPointer<AppController> self(this);
    PermissionStatus status;
    try {
        // On failure the default PermissionStatus is stored and announced.
        status = co_await input_->permissions();
    } catch (const std::exception& e) {
        debugLog(std::string("permissions failed: ") + e.what());
    }
    if (!self) co_return;
    permissions_ = status;
    notify();
}

void AppController::renewSessionPassword()
{
    sessionPassword_ = SessionPasswords::generate();
    notify();
}

QCoro::Task<> AppController::copyToClipboard(std::string text)
{
    try {
        co_await s_.clipboard.writeText(std::move(text));
    } catch (const std::exception& e) {
        debugLog(std::string("clipboard failed: ") + e.what());
    }
}

QCoro::Task<std::optional<std::string>> AppController::loadRemotePassword(std::string pvId)
{
    // Ids are normalized, so differently written forms of one id share a stored password.
    co_return co_await store_->loadRemotePassword(PvIds::normalize(pvId));
}

QCoro::Task<> AppController::saveRemotePassword(std::string pvId, std::optional<std::string> password)
{
    co_await store_->saveRemotePassword(PvIds::normalize(pvId), std::move(password));
}

void AppController::bringToFront()
{
    if (disposed_) return;
    syncHostWindow();
    s_.window.show(true);
    s_.window.focus();
    s_.window.setAlwaysOnTop(true);
    // The window stays on top for bringToFrontTopmost, then drops that unless the host window
    // became active.
    topmostTimer_ = s_.clock.singleShot(bringToFrontTopmost, this, [this] {
        if (!hostWindow_->isActive()) s_.window.setAlwaysOnTop(false);
    });
}

bool AppController::hostWindowActive() const { return hostWindow_->isActive(); }

void AppController::dispose()
{
    if (disposed_) return;
    disposed_ = true;
    for (auto& c : subscriptions_) disconnect(c);
    subscriptions_.clear();
    sweepTimer_.reset();
    telemetryTimer_.reset();
    topmostTimer_.reset();
    // Pending link questions are answered no, so their waiters resume.
    for (auto& [id, answer] : linkAnswers_) answer.complete(false);
    linkAnswers_.clear();
    for (SessionEngine* engine : hostSessions_) {
        // Disconnecting first keeps signals emitted during the engine's own dispose from reaching
        // this controller.
        engine->disconnect(this);
        engine->dispose();
        // deleteLater defers deletion to the event loop, so an engine in the middle of its own
        // call is not destroyed under it.
        engine->deleteLater();
    }
    for (SessionEngine* engine : clientSessions_) {
        engine->disconnect(this);
        engine->dispose();
        engine->deleteLater();
    }
    hostSessions_.clear();
    clientSessions_.clear();
    s_.signaling.dispose();
    deepLinks_->dispose();
}

}  // namespace pv
