/*
 * Connects the tray facility to the application controller. install wires the tray's presses and
 * item choices and the controller's change signal. Each change re-arms a short timer whose expiry
 * rebuilds the menu from a fresh TrayState, and chosen keys are dispatched to controller actions.
 * dispose undoes that wiring and removes the icon, and install can follow it again. A menu is
 * built only once labels have been given.
 */
#include "app/ui/tray/tray_service.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include "app/engine/clock.h"
#include "app/engine/tray_facility.h"
#include "app/engine/window_facility.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/ui/widgets/pv_mark_painter.h"

namespace pv {
namespace {

// A session the tray can end: being connected, connected or reconnecting, either side.
bool endable(SessionPhase p)
{
    return p == SessionPhase::connected || p == SessionPhase::connecting || p == SessionPhase::reconnecting;
}

// The program's icon (the product mark), drawn here when the program set none.
QIcon trayIcon()
{
    const QIcon appIcon = QGuiApplication::windowIcon();
    // The program's own window icon is used whenever one is set.
    if (!appIcon.isNull()) return appIcon;
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    PvMarkPainter::paint(p, QRectF(0, 0, 64, 64));
    // Painting ends before the pixmap is turned into an icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

TrayService::TrayService(AppController& controller, TrayFacility& tray, Clock& clock, QObject* parent)
    : QObject(parent), c_(controller), tray_(tray), clock_(clock)
{
}

TrayService::~TrayService() { dispose(); }

bool TrayService::hasIcon() const { return installed_ && tray_.isAvailable(); }

void TrayService::install(TrayLabels labels)
{
    // Labels are always stored, so a second install refreshes the texts and menu without wiring
    // the signals twice.
    labels_ = labels;
    if (!installed_) {
        installed_ = true;
        // Handles are kept so dispose can cut exactly these connections.
        connections_.push_back(connect(&tray_, &TrayFacility::leftPressed, this, &TrayService::showWindow));
        connections_.push_back(connect(&tray_, &TrayFacility::rightPressed, &tray_, &TrayFacility::popUpMenu));
        connections_.push_back(connect(&tray_, &TrayFacility::itemChosen, this, &TrayService::onItemChosen));
        connections_.push_back(connect(&c_, &AppController::changed, this, &TrayService::onControllerChanged));
        tray_.setToolTip(QStringLiteral("Peraview"));
        tray_.setIcon(trayIcon());
    }
    // Installing rebuilds at once rather than through the delayed timer.
    rebuildMenu();
}

void TrayService::updateLabels(TrayLabels labels)
{
    labels_ = labels;
    // Before install the labels are only stored; install builds the first menu.
    if (installed_) rebuildMenu();
}

void TrayService::dispose()
{
    if (!installed_) return;
    // Disconnecting first stops controller changes from arming a new timer while the rest is torn
    // down.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    rebuildTimer_.reset();
    tray_.destroy();
    installed_ = false;
}

void TrayService::onControllerChanged()
{
    // Assigning a new timer drops any pending one, which is how a burst of changes collapses into
    // one rebuild.
    rebuildTimer_ = clock_.singleShot(rebuildDelay, this, [this] { rebuildMenu(); });
}

TrayState TrayService::state() const
{
    TrayState s;
    s.myId = c_.myId();
    s.sessionPassword = c_.sessionPassword();
    s.settings = c_.settings();
    s.signaling = c_.signalingStatus();
    // controlledBy takes the first connected hosted session in the controller's order; later ones
    // only add to the live count.
    for (SessionEngine* e : c_.hostSessions()) {
        if (endable(e->phase())) ++s.liveSessions;
        if (!s.controlledBy && e->phase() == SessionPhase::connected)
            s.controlledBy = std::pair{e->state().remote.name, e->state().remote.pvId};
    }
    for (SessionEngine* e : c_.clientSessions()) {
        if (endable(e->phase())) ++s.liveSessions;
        // One connected hosted session, one connecting client and one connected client give
        // liveSessions 3, connectedControlling 1 and controlledBy set.
        if (e->phase() == SessionPhase::connected) ++s.connectedControlling;
    }
    return s;
}

void TrayService::rebuildMenu()
{
    // Also called by the timer itself: it goes once this call is over.
    if (rebuildTimer_) {
        rebuildTimer_->stop();
        // release hands the timer to deleteLater and leaves rebuildTimer_ empty, so a later change
        // arms a fresh one.
        rebuildTimer_.release()->deleteLater();
    }
    // Without labels nothing is built, and rebuilds_ counts only menus actually set.
    if (!installed_ || !labels_) return;
    ++rebuilds_;
    tray_.setMenu(trayMenu(state(), *labels_));
}

void TrayService::showWindow()
{
    WindowFacility& w = c_.services().window;
    w.show(true);
    w.focus();
}

void TrayService::onItemChosen(const QString& key)
{
    if (key == QLatin1String("open")) {
        showWindow();
    } else if (key == QLatin1String("copy_id")) {
        // Checked again because the menu may date from before the ID was cleared, since rebuilds
        // lag changes.
        if (!c_.myId().empty()) c_.copyToClipboard(PvIds::format(c_.myId()));
    } else if (key == QLatin1String("renew")) {
        c_.renewSessionPassword();
    } else if (key == QLatin1String("incoming")) {
        // Toggles from the controller's current settings, not from the checked state in the menu.
        c_.updateSettings(c_.settings().copyWith({.acceptsIncoming = !c_.settings().acceptsIncoming}));
    } else if (key == QLatin1String("end_all")) {
        // The returned task is not awaited here.
        endAll();
    } else if (key == QLatin1String("settings")) {
        showWindow();
        emit openSettingsRequested();
    } else if (key == QLatin1String("quit")) {
        quit();
    }
}

QCoro::Task<> TrayService::endAll()
{
    // A snapshot is taken first, and QPointers let an engine deleted during an earlier await be
    // skipped rather than used.
    std::vector<QPointer<SessionEngine>> engines;
    for (SessionEngine* e : c_.hostSessions()) engines.emplace_back(e);
    for (SessionEngine* e : c_.clientSessions()) engines.emplace_back(e);
    for (const QPointer<SessionEngine>& e : engines) {
        if (!e) continue;
        try {
            QCoro::Task<> ending = e->end("ended_by_host");
            // Sessions end one at a time; each end is awaited before the next starts.
            co_await std::move(ending);
        } catch (const std::exception&) {
            // The next one is ended all the same.
        }
    }
}

QCoro::Task<> TrayService::quit()
{
    // The service may be destroyed while sessions end; the guard then returns before any member is
    // touched.
    QPointer<TrayService> self(this);
    co_await endAll();
    if (!self) co_return;
    // The icon is removed before quit is requested.
    dispose();
    emit quitRequested();
}

}  // namespace pv
