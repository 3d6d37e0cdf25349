#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace pv {

class AppController;
class AppShell;
class Clock;
class DesktopAppearance;
class SplashScreen;

// The root view in the main window: theme and language from the settings (the "system" theme
// follows the desktop), the splash first, then the shell, cross-fading once. Watches the controller
// and applies every change at once. Main thread only; the controller, clock and appearance outlive it.
class PeraviewApp final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeraviewApp)
public:
    PeraviewApp(AppController& controller, Clock& clock, DesktopAppearance& appearance, QWidget* parent = nullptr);

    bool splashDone() const { return splashDone_; }
    AppShell* shell() const { return shell_; }
    SplashScreen* splash() const { return splash_; }
    bool hasTray() const;
    // "light", "dark" or anything else: the desktop's choice.
    static bool isDark(const std::string& themeMode, bool desktopPrefersDark);

signals:
    // The tray's Quit.
    void quitRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void onChanged();
    void applyLook();
    void finishSplash();

    AppController& c_;
    Clock& clock_;
    DesktopAppearance& appearance_;
    bool splashDone_ = false;
    SplashScreen* splash_ = nullptr;
    AppShell* shell_ = nullptr;
    QVariantAnimation fade_;
    std::optional<bool> appliedDark_;
    std::string appliedLocale_;
};

}  // namespace pv
