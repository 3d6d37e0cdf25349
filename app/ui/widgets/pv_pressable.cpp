/*
 * Adds hover and press feedback to a widget through one PvTransformEffect. The event filter
 * records hover and press state, and refresh() compares targetScale()/targetLift() with the values
 * on screen. It then starts, retargets or skips each of two animations. The animations write
 * scale_ and lifted_, and every change ends in apply(), which pushes both values to the effect.
 * Flags and values are shared state.
 */
#include "app/ui/widgets/pv_pressable.h"

#include <QEvent>
#include <QWidget>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {
namespace {

// A cubic-Bézier ease-out (a fast start that settles into 1,1), used by both the scale and the
// lift animation.
QEasingCurve easeOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

}  // namespace

PvPressable* PvPressable::attach(QWidget* target, bool lift) { return new PvPressable(target, lift); }

PvPressable::PvPressable(QWidget* target, bool lift)
    : QObject(target), target_(target), effect_(new PvTransformEffect(target)), lift_(lift)
{
    target->setGraphicsEffect(effect_);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    // Both animations share one duration and curve, so pressing and lifting feel alike.
    for (QVariantAnimation* a : {&scaleAnim_, &liftAnim_}) {
        a->setDuration(static_cast<int>(PvMotion::fast.count()));
        a->setEasingCurve(easeOut());
    }
    connect(&scaleAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toReal();
        apply();
    });
    connect(&liftAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        lifted_ = v.toReal();
        apply();
    });
    // At rest (scale 1, lift 0) this first apply() leaves the effect switched off.
    apply();
}

void PvPressable::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // A press cannot outlive disabling; otherwise the widget would stay shrunk until the next
    // release.
    if (!enabled) pressed_ = false;
    refresh();
}

void PvPressable::setLift(bool lift)
{
    lift_ = lift;
    refresh();
}

void PvPressable::setRadius(qreal radius)
{
    radius_ = radius;
    apply();
}

qreal PvPressable::targetScale() const
{
    // With reduced motion the press does not shrink the widget; the lift shadow still follows
    // targetLift().
    return (pressed_ && enabled_ && !PvMotion::reduced(target_)) ? 0.98 : 1.0;
}

qreal PvPressable::targetLift() const { return (hovered_ && enabled_ && lift_ && !pressed_) ? 1.0 : 0.0; }

bool PvPressable::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != target_) return false;
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        hovered_ = true;
        refresh();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        hovered_ = false;
        pressed_ = false;
        refresh();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        pressed_ = true;
        refresh();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        pressed_ = false;
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void PvPressable::refresh()
{
    const auto retarget = [this](QVariantAnimation& a, qreal& now, qreal to) {
        // If this animation is already heading to `to`, it keeps running. Repeated events such as
        // Enter followed by HoverEnter then do not restart it. The +1 on both sides keeps
        // qFuzzyCompare usable when a target is 0.
        if (a.state() == QAbstractAnimation::Running && qFuzzyCompare(a.endValue().toReal() + 1, to + 1)) return;
        a.stop();
        // The value on screen already equals the target, for example when lift is 0 and the target
        // is 0, so nothing needs to animate.
        if (qFuzzyCompare(now + 1, to + 1)) return;
        // With reduced motion the value jumps straight to the target, and the apply() after both
        // retargets shows it.
        if (PvMotion::reduced(target_)) {
            now = to;
            return;
        }
        a.setStartValue(now);
        a.setEndValue(to);
        a.start();
    };
    retarget(scaleAnim_, scale_, targetScale());
    retarget(liftAnim_, lifted_, targetLift());
    apply();
}

void PvPressable::apply()
{
    effect_->setScale(scale_);
    // The shadow opacity scales with lifted_: halfway through a lift (0.5) the navy is at 0.07.
    // Offset, blur and radius stay fixed.
    effect_->setShadow({PvColors::withOpacity(PvColors::navy, 0.14 * lifted_), QPointF(0, 6), 14, 0}, radius_);
    // The effect is switched off whenever isIdentity() reports a resting state, and back on as
    // soon as scale or shadow differs from it.
    effect_->setEnabled(!effect_->isIdentity());
}

}  // namespace pv
