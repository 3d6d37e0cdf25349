/*
 * Draws the mark in three layers on a 64-unit grid scaled to the square: the background, scaled
 * about its centre and faded; the bar and the clipped bowl; then the sliding pointer. Outer
 * save/restore returns the caller's painter unchanged.
 */
#include "app/ui/widgets/pv_mark_painter.h"

#include <QPainter>
#include <QPolygonF>

#include "app/theme/pv_colors.h"

namespace pv {

void PvMarkPainter::paint(QPainter& p, const QRectF& square, const PvMarkFrame& f)
{
    // One unit is the width over 64: a 128-pixel square gives u = 2, so the 16-unit radius is 32
    // pixels.
    const qreal u = square.width() / 64.0;
    auto pt = [&](qreal x, qreal y) { return square.topLeft() + QPointF(x * u, y * u); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Background.
    p.save();
    p.setOpacity(p.opacity() * qBound<qreal>(0, f.backgroundOpacity, 1));
    p.translate(square.center());
    p.scale(f.backgroundScale, f.backgroundScale);
    p.translate(-square.center());
    p.setBrush(PvColors::brand);
    p.drawRoundedRect(square, 16 * u, 16 * u);
    p.restore();

    // Monogram: the bar, then the bowl revealed from the left.
    p.setBrush(PvColors::onColor);
    if (f.barHeight > 0) p.drawRect(QRectF(pt(18, 16), pt(26, 16 + f.barHeight)));
    // At 26 or less the clip ends at the bowl's left edge, so drawing is skipped.
    if (f.bowlClip > 26) {
        const QPolygonF bowl({pt(26, 16), pt(37, 16), pt(46, 25), pt(46, 27), pt(37, 36), pt(26, 36), pt(26, 29),
                              pt(34, 29), pt(37, 26), pt(34, 23), pt(26, 23)});
        p.save();
        p.setClipRect(QRectF(pt(0, 0), pt(f.bowlClip, 64)));
        p.drawPolygon(bowl);
        p.restore();
    }

    // Pointer.
    const qreal a = f.pointerProgress;
    if (a > 0) {
        // Example: a = 0.5 shifts the pointer 5 units right and down at half opacity.
        const qreal shift = (1 - a) * 10;
        p.setOpacity(p.opacity() * qBound<qreal>(0, a, 1));
        p.setBrush(PvColors::brandTint);
        p.drawPolygon(QPolygonF({pt(40 + shift, 40 + shift), pt(49 + shift, 49 + shift), pt(49 + shift, 43 + shift),
                                 pt(55 + shift, 43 + shift), pt(46 + shift, 34 + shift)}));
    }
    p.restore();
}

}  // namespace pv
