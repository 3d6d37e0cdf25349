#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace pv {

// A box shadow as a design tool states it: a rounded rectangle, moved by `offset`, grown by
// `spread`, blurred with a blur radius (sigma = 0.57735 × blur + 0.5).
struct PvShadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
    qreal spread = 0;

    bool isVisible() const { return color.alpha() > 0; }
    // How far the shadow reaches beyond the box on each side (left, top, right, bottom ≥ 0).
    QMarginsF extent() const;
    // Paints the shadow of the box `rect` with corner `radius`. Blurred shapes are cached by size.
    void paint(QPainter& p, const QRectF& rect, qreal radius) const;
};

}  // namespace pv
