/*
 * Plays a one-time fade and scale entrance on a widget. attach() creates the object as the
 * target's child, and it watches the target's Show event. play() runs once, on the first show or
 * at once if the target is already visible. It installs a PvTransformEffect, animates it, and
 * removes the effect when the animation ends.
 */
#include "app/ui/widgets/pv_pop_in.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {

PvPopIn* PvPopIn::attach(QWidget* target) { return new PvPopIn(target); }

PvPopIn::PvPopIn(QWidget* target) : QObject(target), target_(target)
{
    target->installEventFilter(this);
    // A widget that is already visible gets no further Show event, so the animation starts here.
    if (target->isVisible()) play();
}

bool PvPopIn::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == target_ && e->type() == QEvent::Show && !played_) play();
    return false;
}

void PvPopIn::play()
{
    played_ = true;
    // Removing the filter as soon as play() starts means a later hide and show never replays the
    // entrance.
    target_->removeEventFilter(this);
    if (PvMotion::reduced(target_)) return;
    auto* effect = new PvTransformEffect(target_);
    effect->setOpacity(0);
    effect->setScale(0.96);
    target_->setGraphicsEffect(effect);
    // The animation is parented to the effect, so it goes away with the effect if the target
    // replaces the effect early.
    auto* anim = new QVariantAnimation(effect);
    anim->setDuration(static_cast<int>(PvMotion::popIn.count()));
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) {
        const qreal c = PvCubic::easeOutCubic.transform(v.toReal());
        effect->setOpacity(c);
        effect->setScale(0.96 + 0.04 * c);
    });
    // The target may be destroyed before the animation finishes, so the finish handler checks a
    // guarded pointer.
    QPointer<QWidget> target = target_;
    connect(anim, &QVariantAnimation::finished, this, [target, effect] {
        // The effect is cleared only while it is still the one installed here, so an effect set
        // later on the target is left alone.
        if (target && target->graphicsEffect() == effect) target->setGraphicsEffect(nullptr);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace pv
