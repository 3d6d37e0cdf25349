/*
 * Draws the rounded, outlined panel shared by several widgets. paintPvSurfacePanel reads the
 * widget's theme colours and passes its whole rect to paintPvPanel, which draws inside
 * save()/restore() so the caller's painter state survives.
 */
#include "app/ui/widgets/pv_panel_painter.h"

#include <QPainter>
#include <QWidget>

#include "app/theme/pv_theme.h"

namespace pv {

void paintPvPanel(QPainter& p, const QRectF& box, qreal radius, const QColor& fill, const QColor& line)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // Pulling each edge in by half a pixel centres the 1-pixel pen on pixel rows, so the whole
    // outline stays inside `box` instead of half of it being clipped.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void paintPvSurfacePanel(QWidget* w, qreal radius)
{
    QPainter p(w);
    const PvSemantic s = pv(w);
    paintPvPanel(p, w->rect(), radius, s.surface, s.border);
}

}  // namespace pv
