/*
 * Cross-fades between stacked pages with one animation that runs in both directions. A change of
 * index first plays the shown page out, switches the layout when that run finishes, then plays the
 * new page in. value_ holds where the controller stands, from 0 hidden to 1 fully shown, so an
 * interrupted fade-in reverses from its current point. A transform effect on the shown page
 * carries the opacity and a small downward offset.
 */
#include "app/theme/pv_fade_through.h"

#include <QStackedLayout>

#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {

PvFadeThrough::PvFadeThrough(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        applyValue(reversing_ ? 1.0 - t : t, !reversing_);  // backwards: t runs up, the controller down
    });
    connect(&anim_, &QVariantAnimation::finished, this, &PvFadeThrough::onFinished);
}

int PvFadeThrough::addPage(QWidget* page) { return stack_->addWidget(page); }

int PvFadeThrough::count() const { return stack_->count(); }

QWidget* PvFadeThrough::page(int index) const { return stack_->widget(index); }

int PvFadeThrough::shownIndex() const { return stack_->currentIndex(); }

void PvFadeThrough::setIndex(int index)
{
    if (index < 0 || index >= count()) return;
    target_ = index;
    // With reduced motion the switch is immediate and the effect is turned off; shownIndexChanged
    // fires only if the page actually changes.
    if (PvMotion::reduced(this)) {
        anim_.stop();
        reversing_ = false;
        if (effect_) effect_->setEnabled(false);
        value_ = 1;
        if (stack_->currentIndex() != index) {
            stack_->setCurrentIndex(index);
            emit shownIndexChanged(index);
        }
        return;
    }
    if (reversing_) return;  // the switch picks up the new target
    if (index == shownIndex() && anim_.state() != QAbstractAnimation::Running) return;
    // Run the controller backwards from where it stands.
    anim_.stop();
    reversing_ = true;
    const qreal from = value_;
    // The out-run lasts the share of fadeThroughOut still to undo. At value_ 0.5 it runs half the
    // duration while t goes from 0.5 to 1, so the controller falls from 0.5 to 0. It never lasts
    // less than 1 ms.
    anim_.setDuration(std::max(1, static_cast<int>(PvMotion::fadeThroughOut.count() * from)));
    anim_.setStartValue(1.0 - from);
    anim_.setEndValue(1.0);
    anim_.start();
}

void PvFadeThrough::applyValue(qreal controller, bool forward)
{
    value_ = controller;
    QWidget* shown = stack_->currentWidget();
    if (!shown) return;
    if (!effect_ || shown->graphicsEffect() != effect_) {
        effect_ = new PvTransformEffect(shown);
        shown->setGraphicsEffect(effect_);
    }
    // Fading out uses easeIn and fading in uses easeOutCubic. The page sits lower by up to 1.2% of
    // its height: 6 px for a 500 px page at c 0.
    const qreal c = forward ? PvCubic::easeOutCubic.transform(controller) : PvCubic::easeIn.transform(controller);
    effect_->setEnabled(controller < 1.0);
    effect_->setOpacity(c);
    effect_->setOffset(QPointF(0, (1.0 - c) * 0.012 * shown->height()));
}

void PvFadeThrough::runForward()
{
    reversing_ = false;
    anim_.setDuration(static_cast<int>(PvMotion::fadeThroughIn.count()));
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    anim_.start();
}

void PvFadeThrough::onFinished()
{
    if (!reversing_) {
        applyValue(1.0, true);
        return;
    }
    // The old page is out: switch, then bring the new one in.
    if (QWidget* old = stack_->currentWidget()) old->setGraphicsEffect(nullptr);
    effect_ = nullptr;
    const bool changed = stack_->currentIndex() != target_;
    stack_->setCurrentIndex(target_);
    applyValue(0.0, true);
    if (changed) emit shownIndexChanged(target_);
    runForward();
}

}  // namespace pv
