/*
 * An animated checkable switch. checkStateSet() (programmatic changes) and nextCheckState()
 * (clicks) both call animateTo(), which runs slide_ from the current position to 0 or 1.
 * paintEvent reads that position to blend the colours, move and grow the thumb, and draw a hover
 * halo.
 */
#include "app/ui/widgets/pv_switch.h"

#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"

namespace pv {

PvSwitch::PvSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setDuration(200);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    slide_.setStartValue(0.0);
    slide_.setEndValue(0.0);
    connect(&slide_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PvSwitch::animateTo(bool on)
{
    // Starting from the current value lets a reversal mid-slide continue from where the thumb is
    // instead of jumping.
    const qreal from = slide_.currentValue().isValid() ? slide_.currentValue().toReal() : 0.0;
    slide_.stop();
    slide_.setStartValue(from);
    slide_.setEndValue(on ? 1.0 : 0.0);
    // With reduced motion or while hidden, the animation jumps to its end, so the switch first
    // appears already in place.
    if (PvMotion::reduced(this) || !isVisible()) slide_.setCurrentTime(slide_.duration());
    else slide_.start();
    update();
}

void PvSwitch::checkStateSet() { animateTo(isChecked()); }

void PvSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    animateTo(isChecked());
}

void PvSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled switch is drawn at 38 % opacity.
    if (!isEnabled()) p.setOpacity(0.38);
    const PvSemantic s = pv(this);
    // Without a valid animation value, the position falls back to the checked state.
    const qreal v = slide_.currentValue().isValid() ? slide_.currentValue().toReal() : (isChecked() ? 1.0 : 0.0);
    // A 52×32 track, centred vertically in the widget's height.
    const QRectF track(0, (height() - 32) / 2.0, 52, 32);
    const auto mix = [](const QColor& a, const QColor& b, qreal t) {
        // A linear blend of RGB channels; the result is always opaque.
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(mix(s.border, PvColors::brand, v));
    p.drawRoundedRect(track, 16, 16);
    const qreal d = 16 + 8 * v;  // thumb diameter
    // The thumb centre moves 20 px: 16 px from the track's left when off, 36 px when on.
    const qreal cx = track.left() + 16 + v * 20;
    if (underMouse() && isEnabled()) {
        // The hover halo has radius 20 at 10 % opacity; brand-tinted once the switch is more than
        // halfway on.
        p.setBrush(PvColors::withOpacity(v > 0.5 ? PvColors::brand : s.textMuted, 0.10));
        p.drawEllipse(QPointF(cx, track.center().y()), 20, 20);
    }
    p.setBrush(mix(s.textMuted, PvColors::onColor, v));
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

}  // namespace pv
