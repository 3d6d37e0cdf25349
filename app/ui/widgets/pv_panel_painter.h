#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace pv {

// The rounded, outlined panel that cards, sheets, key–value boxes and notices share: `fill` with a
// 1-pixel `line` kept inside `box`.
void paintPvPanel(QPainter& p, const QRectF& box, qreal radius, const QColor& fill, const QColor& line);
// The same on the theme's `surface` with a `border` outline, over the whole widget.
void paintPvSurfacePanel(QWidget* w, qreal radius);

}  // namespace pv
