#include "app/ui/widgets/pv_pressable.h"

#include <QEvent>
#include <QWidget>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {
namespace {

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
    for (QVariantAnimation* a : {&scaleAnim_, &liftAnim_}) {
        a->setDuration(static_cast<int>(PvMotion::fast.count()));
        a->setEasingCurve(easeOut());
        a->setStartValue(0.0);
        a->setEndValue(0.0);
        connect(a, &QVariantAnimation::valueChanged, this, &PvPressable::apply);
    }
    scaleAnim_.setStartValue(1.0);
    scaleAnim_.setEndValue(1.0);
    apply();
}

void PvPressable::setEnabled(bool enabled)
{
    enabled_ = enabled;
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
    const auto retarget = [this](QVariantAnimation& a, qreal to) {
        const qreal from = a.currentValue().isValid() ? a.currentValue().toReal() : to;
        if (qFuzzyCompare(from + 1, to + 1) && a.state() != QAbstractAnimation::Running) return;
        a.stop();
        a.setStartValue(from);
        a.setEndValue(to);
        if (PvMotion::reduced(target_)) a.setCurrentTime(a.duration());
        else a.start();
    };
    retarget(scaleAnim_, targetScale());
    retarget(liftAnim_, targetLift());
    apply();
}

void PvPressable::apply()
{
    const qreal scale = scaleAnim_.currentValue().isValid() ? scaleAnim_.currentValue().toReal() : 1.0;
    const qreal lift = liftAnim_.currentValue().isValid() ? liftAnim_.currentValue().toReal() : 0.0;
    effect_->setScale(scale);
    effect_->setShadow({PvColors::withOpacity(PvColors::navy, 0.14 * lift), QPointF(0, 6), 14, 0}, radius_);
    effect_->setEnabled(!effect_->isIdentity());
}

}  // namespace pv
