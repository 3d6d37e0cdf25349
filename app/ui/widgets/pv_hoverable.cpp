/*
 * Wraps one child in a zero-margin layout and paints a rounded highlight behind it, whose opacity
 * follows a 0 to 1 animation. Enter and leave events retarget that animation toward 1 or 0.
 */
#include "app/ui/widgets/pv_hoverable.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"

namespace pv {

PvHoverable::PvHoverable(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_Hover);
    // Start and end values are both 0, so a paint before any hover draws nothing.
    fade_.setDuration(static_cast<int>(PvMotion::fast.count()));
    fade_.setStartValue(0.0);
    fade_.setEndValue(0.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    if (child) setChild(child);
}

void PvHoverable::setChild(QWidget* child)
{
    // The old child is deleted at once, not scheduled for later deletion.
    if (child_) delete child_;
    child_ = child;
    if (child_) layout()->addWidget(child_);
}

void PvHoverable::animateTo(qreal value)
{
    // Starting from the current value lets a leave during a fade-in reverse from where it is,
    // without a jump; under reduced motion the value jumps straight to the end.
    const qreal from = fade_.currentValue().isValid() ? fade_.currentValue().toReal() : 0.0;
    fade_.stop();
    fade_.setStartValue(from);
    fade_.setEndValue(value);
    if (PvMotion::reduced(this)) fade_.setCurrentTime(fade_.duration());
    else fade_.start();
    update();
}

void PvHoverable::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    animateTo(1.0);
    QWidget::enterEvent(e);
}

void PvHoverable::leaveEvent(QEvent* e)
{
    hovered_ = false;
    animateTo(0.0);
    QWidget::leaveEvent(e);
}

void PvHoverable::paintEvent(QPaintEvent*)
{
    const qreal v = fade_.currentValue().isValid() ? fade_.currentValue().toReal() : 0.0;
    // At 0 nothing is painted, so an unhovered widget shows only its child.
    if (v <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PvColors::withOpacity(pv(this).highlight, 0.55 * v));
    p.drawRoundedRect(rect(), 8, 8);
}

}  // namespace pv
