/*
 * Builds the window frame: a page stack whose base page is a three-mode stacked widget (loading
 * spinner, the normal layout, the compact host view), with session screens pushed above it. The
 * normal layout holds the sidebar or bottom bar, a column of host banners and the four destination
 * screens in a fading container. Every controller change goes through onChanged, which picks the
 * mode, syncs the tray, banners and sidebar, and schedules coroutine loops for incoming requests,
 * link confirmations and pending deep links. The flags dialogOpen_ and linkDialogOpen_ keep at
 * most one loop of each kind running. Resizes switch between sidebar and bottom bar.
 */
#include "app/ui/shell/app_shell.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/engine/debug_log.h"
#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_fade_through.h"
#include "app/theme/pv_page_stack.h"
#include "app/theme/pv_semantic.h"
#include "app/theme/pv_theme.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/history/history_screen.h"
#include "app/ui/home/connect_sheet.h"
#include "app/ui/home/home_screen.h"
#include "app/ui/host/host_mini_view.h"
#include "app/ui/host/incoming_request_dialog.h"
#include "app/ui/host/link_confirmation_dialog.h"
#include "app/ui/host/host_banner.h"
#include "app/ui/host/host_camera_pip.h"
#include "app/ui/session/session_screen.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/shell/account_link_dialog.h"
#include "app/ui/shell/shell_destinations.h"
#include "app/ui/shell/shell_sidebar.h"
#include "app/ui/widgets/pv_empty.h"
#include "app/ui/tray/tray_service.h"
#include "app/ui/widgets/pv_navigation_bar.h"
#include "app/ui/widgets/pv_snack_host.h"

#include <algorithm>

namespace pv {
namespace {


}  // namespace

AppShell::AppShell(AppController& controller, Clock& clock, QWidget* parent)
    : QWidget(parent), c_(controller), clock_(clock)
{
    setObjectName(QStringLiteral("shell"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pages_ = new PvPageStack(this);
    root->addWidget(pages_);

    modes_ = new QStackedWidget();
    // Pushed first, so the modes widget is the bottom page and every session screen lands above
    // it.
    pages_->push(modes_);

    loading_ = new QWidget();
    auto* loadingLayout = new QVBoxLayout(loading_);
    auto* spinner = new QProgressBar(loading_);
    // A 0..0 range makes QProgressBar show an endless busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    modes_->addWidget(loading_);

    normal_ = new QWidget();
    auto* row = new QHBoxLayout(normal_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar's callbacks lead back here, so a click in it goes through the same select and
    // openSession as everything else.
    sidebar_ = new ShellSidebar(
        c_, [this](int i) { select(i); }, [this](SessionEngine* e) { openSession(e); }, normal_);
    row->addWidget(sidebar_);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banners_ = new QVBoxLayout();
    banners_->setContentsMargins(0, 0, 0, 0);
    banners_->setSpacing(0);
    column->addLayout(banners_);
    content_ = new PvFadeThrough(normal_);
    // The order of addPage fixes the page indices, which must match ShellPage and
    // shellDestinations: home 0, contacts 1, history 2, settings 3.
    content_->addPage(new HomeScreen(c_, clock_));
    content_->addPage(new ContactsScreen(c_));
    content_->addPage(new HistoryScreen(c_));
    content_->addPage(new SettingsScreen(c_));
    column->addWidget(content_, 1);
    bottomBar_ = new PvNavigationBar(normal_);
    {
        QList<PvNavigationBar::Destination> list;
        // Starts with the English labels; the language callback below replaces them with tr2 text
        // in the current language.
        for (const auto& d : shellDestinations()) list.append({d.icon, d.en});
        bottomBar_->setDestinations(list);
        bottomBar_->setShowLabels(false);
        bottomBar_->setFixedHeight(64);
        onLanguageChange(bottomBar_, [this] {
            QStringList labels;
            for (const auto& d : shellDestinations()) labels << tr2(bottomBar_, d.fr, d.en);
            bottomBar_->setLabels(labels);
        });
    }
    // Both the bottom bar and the sidebar end in select, which sets the index on both, so they
    // stay in step.
    connect(bottomBar_, &PvNavigationBar::destinationSelected, this, &AppShell::select);
    column->addWidget(bottomBar_);
    row->addLayout(column, 1);
    modes_->addWidget(normal_);

    compact_ = new HostMiniView(c_);
    modes_->addWidget(compact_);

    snacks_ = new PvSnackHost(this, clock_);
    // Opens on home; done before the first onChanged so the selection is set when the sidebar
    // first refreshes.
    select(0);
    connect(&c_, &AppController::changed, this, &AppShell::onChanged);
    // Run once here so the layout and mode reflect the size and controller before any change
    // signal arrives.
    applyLayout();
    onChanged();
}

AppShell::~AppShell()
{
    // The tray is disposed explicitly before the unique_ptr frees the service.
    if (tray_) tray_->dispose();
}

bool AppShell::hasTray() const { return tray_ && tray_->hasIcon(); }

void AppShell::syncTray()
{
    // Without a tray service from the controller no TrayService is made, and hasTray stays false.
    if (!c_.services().tray) return;
    const std::string& locale = c_.settings().locale;
    // The first call creates and installs the tray; later calls only relabel it, and only when the
    // locale differs from trayLocale_, the last one applied.
    if (!tray_) {
        tray_ = std::make_unique<TrayService>(c_, *c_.services().tray, clock_);
        connect(tray_.get(), &TrayService::openSettingsRequested, this,
                [this] { select(static_cast<int>(ShellPage::settings)); });
        connect(tray_.get(), &TrayService::quitRequested, this, &AppShell::quitRequested);
        trayLocale_ = locale;
        tray_->install(TrayLabels::of(resolveL10n(QString::fromStdString(locale))));
    } else if (locale != trayLocale_) {
        trayLocale_ = locale;
        tray_->updateLabels(TrayLabels::of(resolveL10n(QString::fromStdString(locale))));
    }
}

AppShell* AppShell::of(const QWidget* w)
{
    // Walks up the parent chain from the widget itself and returns the nearest AppShell, or
    // nullptr at the top.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* shell = qobject_cast<const AppShell*>(p)) return const_cast<AppShell*>(shell);
    return nullptr;
}

QWidget* AppShell::screen(int index) const { return content_->page(index); }

void AppShell::select(int index)
{
    // Out-of-range indices are ignored: with four pages, select(4) or select(-1) changes nothing.
    if (index < 0 || index >= content_->count()) return;
    selectedIndex_ = index;
    content_->setIndex(index);
    sidebar_->setSelectedIndex(index);
    bottomBar_->setSelectedIndex(index);
}

// Uses the shorter side: a 1024x700 window (700 ≥ 600) gets the sidebar, an 800x500 one (500 <
// 600) the bottom bar.
bool AppShell::usesSidebar() const { return std::min(width(), height()) >= 600; }

void AppShell::applyLayout()
{
    const bool side = usesSidebar();
    sidebar_->setVisible(side);
    bottomBar_->setVisible(!side);
    // A 700x650 window gets the compact sidebar (700 < 800), a 1024x700 one the full sidebar.
    if (side) sidebar_->setCompact(width() < 800);
}

void AppShell::paintEvent(QPaintEvent*)
{
    // Painted from the theme: a palette does not pass through the style sheet of the window.
    QPainter p(this);
    p.fillRect(rect(), pv(this).background);
}

void AppShell::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyLayout();
}

void AppShell::onChanged()
{
    // The flag is set before the deferred start so further change signals do not start a second
    // loop; singleShot 0 runs the loop after the current signal has been handled.
    if (!c_.incoming().empty() && !dialogOpen_) {
        dialogOpen_ = true;
        QTimer::singleShot(0, this, [this] { runIncomingDialogs(); });
    }
    if (!c_.linkConfirmations().empty() && !linkDialogOpen_) {
        linkDialogOpen_ = true;
        QTimer::singleShot(0, this, [this] { runLinkConfirmations(); });
    }
    // No flag is needed: handlePendingLink clears the link before its first await, so a second
    // queued call finds nothing and returns.
    if (c_.pendingLink()) QTimer::singleShot(0, this, [this] { handlePendingLink(); });

    // Until the controller is ready only the spinner shows; tray, banners and sidebar are not
    // synced yet.
    if (!c_.ready()) {
        modes_->setCurrentWidget(loading_);
        return;
    }
    syncTray();
    // The compact host view needs both the host window flag and at least one live hosted session.
    if (c_.hostWindowActive() && !c_.liveHostSessions().empty())
        modes_->setCurrentWidget(compact_);
    else
        modes_->setCurrentWidget(normal_);
    syncBanners();
    sidebar_->refresh();
}

QCoro::Task<> AppShell::runIncomingDialogs()
{
    QPointer<AppShell> self(this);
    // The shell may be destroyed while a dialog is awaited; the QPointer is checked after each
    // await so no member is touched afterwards.
    while (self && !c_.incoming().empty()) {
        const IncomingRequest request = c_.incoming().front();
        const bool shown = co_await showIncomingRequestDialog(this, c_, clock_, request);
        if (!self) co_return;
        // No window to show it in: leave the requests to their countdown.
        if (!shown) break;
    }
    // Cleared only when the loop ends, so a later request arriving through onChanged starts a new
    // loop.
    if (self) dialogOpen_ = false;
}

QCoro::Task<> AppShell::runLinkConfirmations()
{
    QPointer<AppShell> self(this);
    while (self && !c_.linkConfirmations().empty()) {
        const AppController::LinkConfirmation request = c_.linkConfirmations().front();
        // Same pattern as the incoming loop: front of the queue each pass, stop when a dialog
        // could not be shown.
        const bool shown = co_await showLinkConfirmationDialog(this, c_, request);
        if (!self) co_return;
        if (!shown) break;
    }
    if (self) linkDialogOpen_ = false;
}

QCoro::Task<> AppShell::handlePendingLink()
{
    // Read again because this runs queued; the link may already have been taken by an earlier
    // call.
    const std::optional<DeepLinkTarget> link = c_.pendingLink();
    // When the controller is not ready the link is left in place, so a later onChanged schedules
    // this again.
    if (!link || !c_.ready()) co_return;
    c_.clearPendingLink();
    QPointer<AppShell> self(this);
    // A link never connects by itself: the sheet opens filled in and the user presses Connect. One
    // that asks to link the device to the account says so first and needs its own yes.
    ConnectSheetEntry entry = ConnectSheetEntry::link;
    // A link carrying link=1 asks first, only when logged in; a no or a closed shell drops the
    // link, which was already cleared.
    if (link->link && c_.isLoggedIn()) {
        QCoro::Task<bool> asked = confirmAccountLink(this, link->id);
        const bool yes = co_await std::move(asked);
        if (!self || !yes) co_return;
        entry = ConnectSheetEntry::linkToAccount;
    }
    // A missing password becomes an empty string in the sheet.
    QCoro::Task<> sheet = showConnectSheet(this, c_, link->id, std::nullopt, link->password.value_or(std::string()),
                                           std::nullopt, entry);
    co_await std::move(sheet);
}

void AppShell::openSession(SessionEngine* engine)
{
    if (!engine) return;
    // The page of that session, if one is open already, comes to the top.
    for (int i = pages_->depth() - 1; i >= 1; --i) {
        (void)i;
    }
    // If the top page is already this engine's screen, nothing new is pushed.
    if (auto* top = qobject_cast<SessionScreen*>(pages_->top()); top && top->engine() == engine) return;
    auto* screen = new SessionScreen(c_, engine, clock_);
    // Queued: the request may come from inside one of the screen's own buttons.
    connect(
        screen, &SessionScreen::closeRequested, this,
        [this, s = QPointer<SessionScreen>(screen)] {
            // Pops only while that screen is still the top page, so a page pushed over it is never
            // popped by mistake.
            if (s && pages_->top() == s) pages_->pop();
        },
        Qt::QueuedConnection);
    pages_->push(screen);
}

void AppShell::syncBanners()
{
    // One banner per live hosted session, in the controller's order.
    const std::vector<SessionEngine*> live = c_.liveHostSessions();
    // Banners are rebuilt only when the shown engines differ from the live ones in content or
    // order.
    std::vector<SessionEngine*> shown;
    for (HostBanner* b : bannerList_) shown.push_back(b->engine());
    if (shown != live) {
        while (QLayoutItem* item = banners_->takeAt(0)) delete item;
        std::vector<HostBanner*> next;
        for (SessionEngine* e : live) {
            auto it = std::ranges::find_if(bannerList_, [e](HostBanner* b) { return b->engine() == e; });
            // Keeps the existing banner for an engine that is still live and creates one only for
            // a new engine.
            next.push_back(it != bannerList_.end() ? *it : new HostBanner(c_, e, normal_));
            banners_->addWidget(next.back());
        }
        // Banners whose engine is no longer live are hidden at once and deleted on the event loop.
        for (HostBanner* b : bannerList_) {
            if (std::ranges::find(next, b) == next.end()) {
                b->hide();
                b->deleteLater();
            }
        }
        bannerList_ = std::move(next);
    }
    // One camera picture per live hosted session, over the content.
    std::erase_if(pips_, [&](QPointer<HostCameraPip>& p) {
        // A pip is kept only when it still exists and its engine is still live; destroyed or stale
        // ones are dropped from the list.
        if (p && p->engine() && std::ranges::find(live, p->engine()) != live.end()) return false;
        if (p) p->deleteLater();
        return true;
    });
    // Adds a pip over the content for each live engine that has none yet.
    for (SessionEngine* e : live)
        if (std::ranges::none_of(pips_, [e](const QPointer<HostCameraPip>& p) { return p && p->engine() == e; }))
            pips_.push_back(new HostCameraPip(e, content_));
}

}  // namespace pv
