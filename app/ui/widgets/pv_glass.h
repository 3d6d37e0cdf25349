#pragma once

#include <QMarginsF>
#include <QRectF>

class QPainter;
class QWidget;

namespace pv {

// The translucent panel of controls that float over a picture (the floating session tools): a soft
// shadow (22 % black, 10 pixels down, blur 24), a 70 % fill (white on light, #131E33 on dark), a 35 %
// white outline, rounded by `radius`. Qt Widgets blurs nothing behind it: the fill carries it.
void paintPvGlass(QPainter& p, const QRectF& box, qreal radius, bool dark);
// How far the shadow reaches beyond the box; a widget that paints glass keeps this much room.
QMarginsF pvGlassShadowExtent();
// The same on a whole widget, inside the shadow margins, in the theme that pv(w) finds.
void paintPvGlass(QWidget* w, qreal radius);

}  // namespace pv
