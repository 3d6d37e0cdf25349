/*
 * Builds the process-long services from the loaded configuration and the platform facilities,
 * hands them with the platform's own facilities to one AppController, then sets up the main window
 * and puts the root view in it. The controller's init() is posted to the event loop rather than
 * called here. A close request from the window goes through onCloseRequested, which either hides
 * the window or emits quitRequested; shutdown() ends the live sessions before disposing the
 * controller, and the destructor disposes it as well.
 */
#include "app/ui/root/app_runtime.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/engine/window_facility.h"
#include "app/protocol/ice_config.h"
#include "app/services/account/api_client.h"
#include "app/services/config/app_config.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_client.h"
#include "app/services/telemetry/http_telemetry_upload.h"
#include "app/services/webrtc/gst_rtc_factory.h"
#include "app/state/app_controller.h"
#include "app/ui/root/peraview_app.h"

namespace pv {

bool startsInBackground(const QStringList& arguments)
{
    // An exact match on a whole argument: "--background" anywhere counts, "--background=1" does
    // not.
    return arguments.contains(QStringLiteral("--background"));
}

AppRuntime::AppRuntime(const QStringList& arguments, AppPlatform platform, QObject* parent)
    : QObject(parent), p_(std::move(platform)), background_(startsInBackground(arguments))
{
    const AppConfig config = AppConfig::load();
    if (auto reason = insecureUrlReason(config.signalingUrl))
        debugLog("signaling url refused: " + reason->toStdString());
    signaling_ = std::make_unique<SignalingClient>(config.signalingUrl, p_.clock, config.tlsConfiguration());
    rtc_ = std::make_unique<gst::GstRtcFactory>(p_.clock, p_.desktopSources);
    network_ = std::make_unique<QNetworkAccessManager>();
    const QSslConfiguration tls = config.tlsConfiguration();
    if (auto reason = insecureUrlReason(config.apiBaseUrl)) debugLog("account service url refused: " + reason->toStdString());
    // The telemetry upload and every ApiClient made below share network_; since controller_ is
    // declared after it, the controller is destroyed before the manager it uses.
    telemetry_ = std::make_unique<HttpTelemetryUpload>(*network_, config.apiBaseUrl, tls);

    AppServices services{
        .clock = p_.clock,
        .preferences = p_.preferences,
        .secureStorage = p_.secureStorage,
        .dataProtection = p_.dataProtection,
        .messenger = p_.messenger,
        .signaling = *signaling_,
        .rtc = *rtc_,
        .clipboard = p_.clipboard,
        .window = p_.windowFacility,
        .deviceInfo = p_.deviceInfo,
        .appLinks = p_.appLinks,
        .notify = p_.notify,
        .makeApi = [this, url = config.apiBaseUrl, tls](LocalStore& store) -> std::unique_ptr<AccountApi> {
            // Called with a store to build a fresh ApiClient each time; it reaches network_
            // through this, so the function must not be kept past the runtime.
            return std::make_unique<ApiClient>(store, *network_, url, tls);
        },
        .telemetryUpload = *telemetry_,
        .webDomains = config.webDomains,
        .defaultIce = config.stunHost.isEmpty() ? IceConfig{} : IceConfig::defaultFor(config.stunHost.toStdString()),
        .profile = p_.profile,
        .fileChooser = p_.fileChooser,
        .tray = p_.tray,
    };
    controller_ = std::make_unique<AppController>(std::move(services));

    // The window options, in this order, before it is shown.
    WindowFacility& w = p_.windowFacility;
    w.setTitleBarVisible(true);
    if (p_.window->isFullScreen()) p_.window->showNormal();
    w.unmaximize();
    w.setSize(QSize(1040, 700));
    w.center();
    w.setMinimumSize(QSize(960, 620));
    w.setTitle(QStringLiteral("Peraview"));
    // With close prevented, the window's close arrives as closeRequested and is decided in
    // onCloseRequested.
    w.setPreventClose(true);
    connect(&w, &WindowFacility::closeRequested, this, &AppRuntime::onCloseRequested);

    root_ = new PeraviewApp(*controller_, p_.clock, p_.appearance, p_.window);
    // A zero-margin, zero-spacing layout is made only when the window has none, so the root view
    // fills it; an existing layout is reused.
    if (!p_.window->layout()) {
        auto* layout = new QVBoxLayout(p_.window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    p_.window->layout()->addWidget(root_);
    connect(root_, &PeraviewApp::quitRequested, this, &AppRuntime::quitRequested);
    if (!background_) {
        w.show(true);
        w.focus();
    }
    // Start-up begins once the first frame is on screen (at once when the window stays hidden).
    QTimer::singleShot(0, controller_.get(), [c = controller_.get()] { c->init(); });
}

AppRuntime::~AppRuntime()
{
    if (controller_) controller_->dispose();
}

void AppRuntime::onCloseRequested()
{
    // Without a tray there is no way back to a hidden window: closing quits.
    if (controller_->settings().runInBackground && root_->hasTray()) {
        p_.windowFacility.hide();
        return;
    }
    emit quitRequested();
}

QCoro::Task<> AppRuntime::shutdown()
{
    // The guard is checked after the await, since the runtime may be destroyed while the sleep
    // runs.
    QPointer<AppRuntime> self(this);
    AppController& c = *controller_;
    // QPointers are collected first, so a session destroyed while another is ending is skipped.
    std::vector<QPointer<SessionEngine>> engines;
    for (SessionEngine* e : c.hostSessions()) engines.emplace_back(e);
    for (SessionEngine* e : c.clientSessions()) engines.emplace_back(e);
    for (const QPointer<SessionEngine>& e : engines) {
        if (!e) continue;
        // Each end tells the other side at once; waiting only lets the messages leave.
        e->end("ended_by_host");
    }
    if (!engines.empty()) co_await p_.clock.sleep(std::chrono::milliseconds(300));
    if (self) c.dispose();
}

}  // namespace pv
