/*
 * Shows the splash and decides when to hand over. A QVariantAnimation drives the 0 to 1 value that
 * each paint passes to PvSplashPainter. setReady and two clock timers all lead to finish(), which
 * calls on-done at most once. start_ is taken at construction, so the minimum time counts from
 * creation.
 */
#include "app/ui/splash/splash_screen.h"

#include <QPainter>

#include "app/engine/clock.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/splash/pv_splash_painter.h"

namespace pv {

SplashScreen::SplashScreen(Clock& clock, bool ready, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), clock_(clock), onDone_(std::move(onDone)), start_(clock.now())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    anim_.setDuration(static_cast<int>(PvMotion::splash.count()));
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    connect(&anim_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // With reduced motion the animation never runs; progress() then reports 1, so the final frame
    // is painted.
    if (!PvMotion::reduced(this)) anim_.start();
    maxTimer_ = clock_.singleShot(kMaximum, this, [this] { finish(); });
    // ready_ is still false here, so passing true counts as a change and arms the minimum timer
    // with almost all 900 ms left.
    setReady(ready);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::setReady(bool ready)
{
    // Only a false-to-true change acts; repeated true or any false is just stored.
    const bool became = ready && !ready_;
    ready_ = ready;
    if (!became || finished_) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_);
    // Becoming ready after 300 ms sets a 600 ms timer; after 1200 ms it finishes at once.
    if (elapsed >= kMinimum) finish();
    else minTimer_ = clock_.singleShot(kMinimum - elapsed, this, [this] { finish(); });
}

qreal SplashScreen::progress() const
{
    if (PvMotion::reduced(this)) return 1.0;
    // The value is invalid until the animation has produced one, which is read as the first frame.
    return anim_.currentValue().isValid() ? anim_.currentValue().toReal() : 0.0;
}

void SplashScreen::showFrame(qreal t)
{
    anim_.stop();
    // Stopped first so the frame stays put. With a 1400 ms duration, t = 0.5 seeks to 700 ms.
    anim_.setCurrentTime(static_cast<int>(t * anim_.duration()));
    update();
}

void SplashScreen::finish()
{
    // Both timers and setReady lead here, so this flag keeps on-done to a single call.
    if (finished_) return;
    finished_ = true;
    maxTimer_.reset();
    minTimer_.reset();
    if (onDone_) onDone_();
}

void SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A painter is built for each paint from the live progress, the motion setting and the theme.
    PvSplashPainter(progress(), PvMotion::reduced(this), pvIsDark(this)).paint(p, rect());
}

}  // namespace pv
