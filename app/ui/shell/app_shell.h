#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace pv {

class AppController;
class HostBanner;
class HostCameraPip;
class Clock;
class PvFadeThrough;
class PvNavigationBar;
class PvPageStack;
class PvSnackHost;
class SessionEngine;
class ShellSidebar;
class TrayService;

// The frame around the main screens once the splash has gone: side bar (or bottom bar on small
// windows), the screens, the host banners, the compact host view while the window is shrunk for
// hosting, one dialog per pending request, the deep links, and the session pages pushed on top.
// Watches the controller. Main thread only; the controller and clock outlive it.
class AppShell final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppShell)
public:
    AppShell(AppController& controller, Clock& clock, QWidget* parent = nullptr);
    ~AppShell() override;

    int selectedIndex() const { return selectedIndex_; }
    void select(int index);
    // Opens the session page of an engine on top of the shell.
    void openSession(SessionEngine* engine);
    // The tray icon exists on a desktop with a tray host: a hidden window can be reached again.
    bool hasTray() const;
    TrayService* tray() const { return tray_.get(); }
    // The shell around a widget, if any.
    static AppShell* of(const QWidget* w);

    bool usesSidebar() const;
    const std::vector<HostBanner*>& banners() const { return bannerList_; }
    bool dialogOpenForTests() const { return dialogOpen_; }
    PvPageStack* pages() const { return pages_; }
    QWidget* screen(int index) const;

signals:
    // The tray's Quit, once every session was ended.
    void quitRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void onChanged();
    void applyLayout();
    QCoro::Task<> runIncomingDialogs();
    QCoro::Task<> runLinkConfirmations();
    QCoro::Task<> handlePendingLink();
    void syncBanners();
    void syncTray();

    AppController& c_;
    Clock& clock_;
    int selectedIndex_ = 0;
    bool dialogOpen_ = false;
    bool linkDialogOpen_ = false;

    PvPageStack* pages_;
    QStackedWidget* modes_;  // loading, normal, compact host view
    QWidget* loading_;
    QWidget* normal_;
    QWidget* compact_;
    ShellSidebar* sidebar_;
    PvNavigationBar* bottomBar_;
    QVBoxLayout* banners_;
    std::vector<HostBanner*> bannerList_;
    std::vector<QPointer<HostCameraPip>> pips_;
    PvFadeThrough* content_;
    PvSnackHost* snacks_;
    std::unique_ptr<TrayService> tray_;
    std::string trayLocale_;
};

}  // namespace pv
