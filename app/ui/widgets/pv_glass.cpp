/*
 * Paints glass as a shadow followed by a translucent rounded fill and outline, between save and
 * restore, so the caller's painter state is left as it was.
 */
#include "app/ui/widgets/pv_glass.h"

#include <QPainter>
#include <QWidget>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_shadow.h"
#include "app/theme/pv_theme.h"

namespace pv {
namespace {

const PvShadow& glassShadow()
{
    // One shared shadow, built on first use, so painting and pvGlassShadowExtent agree on how far
    // it reaches.
    static const PvShadow shadow{QColor(0, 0, 0, 56), QPointF(0, 10), 24, 0};
    return shadow;
}

}  // namespace

QMarginsF pvGlassShadowExtent() { return glassShadow().extent(); }

void paintPvGlass(QPainter& p, const QRectF& box, qreal radius, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    glassShadow().paint(p, box, radius);
    const QColor fill = dark ? QColor(0x13, 0x1E, 0x33) : QColor(Qt::white);
    p.setBrush(PvColors::withOpacity(fill, 0.70));
    p.setPen(QPen(PvColors::withOpacity(Qt::white, 0.35), 1));
    // Insetting by half a pixel keeps the 1-pixel outline inside the box instead of half outside
    // it.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void paintPvGlass(QWidget* w, qreal radius)
{
    QPainter p(w);
    const QMarginsF m = pvGlassShadowExtent();
    // The widget's rect minus the shadow extent leaves room on each side for the shadow painted
    // outside the box.
    paintPvGlass(p, QRectF(w->rect()).marginsRemoved(m), radius, pvIsDark(w));
}

}  // namespace pv
