/*
 * Keeps the root widget's theme and language in step with the controller's settings and the
 * desktop, and shows a splash until the app is ready, then the shell. The constructor applies the
 * look and lays the splash over the whole area, fed with the controller's readiness; each
 * controller change reapplies the look and updates that readiness until the splash calls
 * finishSplash(), which builds the shell under the splash and fades the splash out. resizeEvent
 * keeps both children covering the widget.
 */
#include "app/ui/root/peraview_app.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

#include "app/engine/desktop_appearance.h"
#include "app/l10n/l10n_binding.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/state/app_controller.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/splash/splash_screen.h"

namespace pv {

bool PeraviewApp::isDark(const std::string& themeMode, bool desktopPrefersDark)
{
    // Only the exact words switch the theme; "system" or any other value follows the desktop.
    if (themeMode == "light") return false;
    if (themeMode == "dark") return true;
    return desktopPrefersDark;
}

PeraviewApp::PeraviewApp(AppController& controller, Clock& clock, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), c_(controller), clock_(clock), appearance_(appearance)
{
    setObjectName(QStringLiteral("peraviewApp"));
    setAutoFillBackground(true);
    // Taking the parent's size first gives the splash a full-size rect() before any layout sizes
    // this widget.
    if (parent) resize(parent->size());
    applyLook();
    splash_ = new SplashScreen(clock_, c_.ready(), [this] { finishSplash(); }, this);
    splash_->setGeometry(rect());
    connect(&c_, &AppController::changed, this, &PeraviewApp::onChanged);
    connect(&appearance_, &DesktopAppearance::changed, this, &PeraviewApp::applyLook);
}

bool PeraviewApp::hasTray() const { return shell_ && shell_->hasTray(); }

void PeraviewApp::onChanged()
{
    applyLook();
    if (splash_ && !splashDone_) splash_->setReady(c_.ready());
}

void PeraviewApp::applyLook()
{
    QWidget* top = window();
    const bool dark = isDark(c_.settings().themeMode, appearance_.prefersDark());
    // appliedDark_ starts empty, so the first call always applies a theme; later calls redo it
    // only when the result flips.
    if (appliedDark_ != dark) {
        appliedDark_ = dark;
        const PvTheme theme = dark ? PvTheme::dark() : PvTheme::light();
        // The application too: dialogs, menus and widgets under a style sheet take its palette.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme.apply(*app);
        theme.apply(top);
        top->update();
    }
    if (appliedLocale_ != c_.settings().locale) {
        appliedLocale_ = c_.settings().locale;
        setInterfaceLanguage(top, QString::fromStdString(appliedLocale_));
    }
    // When the desktop reports nothing, the reduced-motion flag is left as it was.
    if (const auto animations = appearance_.animationsEnabled())
        PvMotion::setReduced(top, !*animations);
}

void PeraviewApp::finishSplash()
{
    // The splash may call back more than once; the shell is built only the first time.
    if (splashDone_) return;
    splashDone_ = true;
    shell_ = new AppShell(c_, clock_, this);
    shell_->setGeometry(rect());
    shell_->show();
    connect(shell_, &AppShell::quitRequested, this, &PeraviewApp::quitRequested);
    if (!splash_) return;
    splash_->raise();
    // The shell is live under the fading splash.
    splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(splash_);
    splash_->setGraphicsEffect(effect);
    // 420 ms, or 300 ms when motion is reduced.
    fade_.setDuration(PvMotion::reduced(this) ? 300 : 420);
    fade_.setStartValue(1.0);
    fade_.setEndValue(0.0);
    fade_.setEasingCurve(QEasingCurve::InCubic);
    connect(&fade_, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
    // Nulling splash_ stops resizeEvent and onChanged from touching the widget queued for
    // deletion.
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        if (splash_) splash_->deleteLater();
        splash_ = nullptr;
    });
    fade_.start();
}

void PeraviewApp::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (splash_) splash_->setGeometry(rect());
    if (shell_) shell_->setGeometry(rect());
}

}  // namespace pv
