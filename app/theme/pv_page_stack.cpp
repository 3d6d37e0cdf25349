/*
 * Keeps a list of full-size child pages with the top one last. push() parents, sizes, shows and
 * raises the page, emits pushed, and then either hides the pages below at once (first page or
 * reduced motion) or runs animate(). pop() removes the top entry from the list at once, shows the
 * page below and emits popped. It then deletes the removed page at once or fades it out and
 * deletes it later. pages_ holds QPointers, so a page deleted elsewhere becomes null and every
 * loop skips it.
 */
#include "app/theme/pv_page_stack.h"

#include <QVariantAnimation>

#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {

qreal PvFadeScaleTransition::value(qreal t, bool reverse)
{
    // animate() feeds t from 1 down to 0 when popping and from 0 up to 1 when pushing, each
    // through its own curve segment.
    if (reverse) return pvSegment(t, 0.33, 1.0, PvCubic::easeIn);
    return pvSegment(t, 0.0, 0.93, PvCubic::easeOutCubic);
}

PvPageStack::PvPageStack(QWidget* parent) : QWidget(parent) {}

void PvPageStack::push(QWidget* page)
{
    page->setParent(this);
    // resizeEvent only refits pages on later resizes, so a new page is sized to the current rect
    // here.
    page->setGeometry(rect());
    pages_.append(page);
    page->show();
    page->raise();
    emit pushed(page);
    // A first page has nothing under it to fade over, so it appears without animation.
    if (PvMotion::reduced(this) || pages_.size() == 1) {
        // Every page except the new top one is hidden.
        for (int i = 0; i + 1 < pages_.size(); ++i)
            if (pages_[i]) pages_[i]->hide();
        return;
    }
    animate(page, false);
}

bool PvPageStack::pop()
{
    // The bottom page is never removed.
    if (pages_.size() < 2) return false;
    QPointer<QWidget> page = pages_.takeLast();
    // The page below is shown before the top one fades, so the fade-out reveals it. The entry is
    // null if that page was deleted elsewhere.
    if (QWidget* below = pages_.last()) below->show();
    emit popped();
    if (PvMotion::reduced(this)) {
        // If the page was already deleted, data() is null and the delete does nothing.
        delete page.data();
        return true;
    }
    animate(page, true);
    return true;
}

void PvPageStack::animate(QWidget* page, bool reverse)
{
    // The effect is parented to the page. setGraphicsEffect deletes any effect already installed,
    // such as one left by an unfinished push animation.
    auto* effect = new PvTransformEffect(page);
    page->setGraphicsEffect(effect);
    auto apply = [effect, reverse](qreal t) {
        const qreal v = PvFadeScaleTransition::value(t, reverse);
        effect->setOpacity(v);
        // Example: v = 0 gives scale 0.98, v = 0.5 gives 0.99, and v = 1 gives 1.
        effect->setScale(0.98 + 0.02 * v);
    };
    // The start frame is applied at once, so the page never shows at full opacity before the first
    // valueChanged.
    apply(reverse ? 1.0 : 0.0);
    // The animation is parented to the page, so deleting the page also deletes a running
    // animation.
    auto* anim = new QVariantAnimation(page);
    anim->setDuration(static_cast<int>(PvMotion::page.count()));
    anim->setStartValue(reverse ? 1.0 : 0.0);
    anim->setEndValue(reverse ? 0.0 : 1.0);
    // Using the effect as context drops this connection if the effect is destroyed.
    connect(anim, &QVariantAnimation::valueChanged, effect, [apply](const QVariant& v) { apply(v.toReal()); });
    QPointer<QWidget> guard(page);
    // The finished handler must tolerate a page that has since been deleted, hence the QPointer
    // guard.
    connect(anim, &QVariantAnimation::finished, this, [this, guard, reverse] {
        if (!guard) return;
        if (reverse) {
            guard->deleteLater();
            return;
        }
        // Removing the effect deletes it, so a fully shown page paints directly.
        guard->setGraphicsEffect(nullptr);
        // Lower pages are hidden only if this page is still on top. If another push happened
        // meanwhile, that page's own finish does the hiding.
        if (top() == guard)
            for (int i = 0; i + 1 < pages_.size(); ++i)
                if (pages_[i]) pages_[i]->hide();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void PvPageStack::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Every non-window child is refitted, including a popped page that is still fading out.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() == false) w->setGeometry(rect());
}

}  // namespace pv
