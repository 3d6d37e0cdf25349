/*
 * A QProxyStyle over Fusion that replaces the drawing of check boxes, item-view checks, radio
 * buttons, tooltip panels and focus rectangles, and passes every other element to Fusion. The
 * colours come from PvColors constants. pixelMetric() fixes the indicator size and the label
 * spacing. styleHint() gives tooltips a rounded window mask that matches the painted panel, makes
 * them opaque, and extends item-view selection over decorations.
 */
#include "app/theme/pv_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"

namespace pv {
namespace {

// Returned for all four indicator metrics, so the indicator rect is 18 × 18.
constexpr int kIndicator = 18;
// Shared by the panel painting and the window mask, so the corners line up.
constexpr qreal kTipRadius = 6;

void drawCheckBox(const QStyleOption* opt, QPainter* p, const QWidget* w)
{
    // A partly checked box (NoChange) counts as on and is drawn filled, with a dash instead of a
    // tick.
    const bool on = opt->state & (QStyle::State_On | QStyle::State_NoChange);
    const bool enabled = opt->state & QStyle::State_Enabled;
    // Inset by half of the 1.5 px pen, so the outline stays inside the rect.
    const QRectF r = QRectF(opt->rect).adjusted(0.75, 0.75, -0.75, -0.75);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!enabled) p->setOpacity(0.38);
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(PvColors::brand);
        // The fill undoes the inset and covers the whole rect.
        p->drawRoundedRect(r.adjusted(-0.75, -0.75, 0.75, 0.75), 4, 4);
        QPen pen(PvColors::onColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        const QRectF c = opt->rect;
        if (opt->state & QStyle::State_NoChange) {
            p->drawLine(QPointF(c.left() + 4.5, c.center().y()), QPointF(c.right() - 3.5, c.center().y()));
        } else {
            QPainterPath tick;
            // The tick points are fractions of the rect. For 18 px they fall at (4.32, 9.36),
            // (7.56, 12.6) and (13.86, 5.76) from the corner.
            tick.moveTo(c.left() + c.width() * 0.24, c.top() + c.height() * 0.52);
            tick.lineTo(c.left() + c.width() * 0.42, c.top() + c.height() * 0.70);
            tick.lineTo(c.left() + c.width() * 0.77, c.top() + c.height() * 0.32);
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
        }
    } else {
        p->setPen(QPen(PvColors::lightControl, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r, 4, 4);
    }
    if (enabled && (opt->state & QStyle::State_MouseOver)) {
        p->setPen(Qt::NoPen);
        p->setBrush(PvColors::withOpacity(PvColors::brand, 0.08));
        // The translucent hover halo extends 6 px past the indicator on every side (30 × 30 for 18
        // px) and is drawn over the box.
        p->drawEllipse(QRectF(opt->rect).adjusted(-6, -6, 6, 6));
    }
    p->restore();
    Q_UNUSED(w);
}

void drawRadio(const QStyleOption* opt, QPainter* p, const QWidget* w)
{
    const bool on = opt->state & QStyle::State_On;
    const QRectF r = QRectF(opt->rect).adjusted(1, 1, -1, -1);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!(opt->state & QStyle::State_Enabled)) p->setOpacity(0.38);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(on ? PvColors::brand : PvColors::lightControl, 1.5));
    p->drawEllipse(r);
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(PvColors::brand);
        // The dot radius is 0.27 of the inner size. For an 18 px indicator the inner size is 16
        // px, giving a radius of 4.32 px.
        p->drawEllipse(r.center(), r.width() * 0.27, r.height() * 0.27);
    }
    p->restore();
    Q_UNUSED(w);
}

}  // namespace

// Fusion is the base for everything not overridden here; QProxyStyle takes ownership of it.
PvStyle::PvStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void PvStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    switch (pe) {
    case PE_IndicatorCheckBox:
    // Checks in item views use the same box as check boxes.
    case PE_IndicatorItemViewItemCheck:
        drawCheckBox(opt, p, w);
        return;
    case PE_IndicatorRadioButton:
        drawRadio(opt, p, w);
        return;
    case PE_PanelTipLabel:
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(PvColors::navy);
        p->drawRoundedRect(QRectF(opt->rect), kTipRadius, kTipRadius);
        p->restore();
        return;
    case PE_FrameFocusRect:
        // Returning without drawing removes focus rectangles entirely.
        return;
    default:
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
}

int PvStyle::pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const
{
    switch (m) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicator;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 10;
    case PM_ToolTipLabelFrameWidth:
        return 6;
    default:
        return QProxyStyle::pixelMetric(m, opt, w);
    }
}

int PvStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const
{
    switch (hint) {
    case SH_ToolTip_Mask:
        // The region follows the same rounded rect as the painted panel, so the tooltip window's
        // corners are clipped. 0 is returned when ret is not a mask request.
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(ret)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(opt->rect), kTipRadius, kTipRadius);
            mask->region = QRegion(path.toFillPolygon().toPolygon());
            return 1;
        }
        return 0;
    // 255 makes tooltips fully opaque.
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ItemView_ShowDecorationSelected:
        return 1;
    default:
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
}

}  // namespace pv
