#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/ui/tray/tray_menu.h"

#include <chrono>
#include <memory>
#include <optional>

namespace pv {

class AppController;
class Clock;
class Timer;
class TrayFacility;

// The program's tray icon: its menu kept in step with the controller (one rebuild 150 ms after the
// last change), the menu's actions, and the left click that brings the window back. Closing the
// window while running in the background only hides it; the application runtime asks hasIcon()
// before it does so. Main thread only; the controller, facility and clock outlive it.
class TrayService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayService)
public:
    static constexpr std::chrono::milliseconds rebuildDelay{150};

    TrayService(AppController& controller, TrayFacility& tray, Clock& clock, QObject* parent = nullptr);
    ~TrayService() override;

    void install(TrayLabels labels);
    void updateLabels(TrayLabels labels);
    void dispose();
    bool installed() const { return installed_; }
    // Installed on a desktop that has a tray host: a hidden window can be reached again.
    bool hasIcon() const;

    void showWindow();
    // Ends every session ("ended_by_host", hosted ones first), removes the icon, then asks to quit.
    QCoro::Task<> quit();
    // Ends every session, hosted ones first, ignoring failures.
    QCoro::Task<> endAll();
    void onItemChosen(const QString& key);
    int rebuildCountForTests() const { return rebuilds_; }

signals:
    void openSettingsRequested();
    void quitRequested();

private:
    void onControllerChanged();
    void rebuildMenu();
    TrayState state() const;

    AppController& c_;
    TrayFacility& tray_;
    Clock& clock_;
    std::optional<TrayLabels> labels_;
    bool installed_ = false;
    std::unique_ptr<Timer> rebuildTimer_;
    std::vector<QMetaObject::Connection> connections_;
    int rebuilds_ = 0;
};

}  // namespace pv
