/*
 * Docks a released mark to the area edge nearest its centre, margin pixels in, with the other
 * coordinate clamped inside the margins.
 */
#include "app/ui/session/dock_snapper.h"

#include <algorithm>
#include <array>

namespace pv {

QString DockPosition::toString() const
{
    static const std::array<const char*, 4> names{"left", "right", "top", "bottom"};
    return QStringLiteral("DockPosition(%1, Offset(%2, %3))")
        .arg(QLatin1String(names[static_cast<std::size_t>(edge)]))
        .arg(offset.x(), 0, 'f', 1)
        .arg(offset.y(), 0, 'f', 1);
}

DockPosition DockSnapper::snap(const QPointF& offset, const QSizeF& size, const QSizeF& area)
{
    const QPointF c = offset + QPointF(size.width() / 2, size.height() / 2);
    // Index order matches DockEdge; for a 48-pixel mark at (300, 100) in 400×300, the centre (324,
    // 124) gives 324, 76, 124, 176, so right wins and the offset becomes (340, 100).
    const std::array<qreal, 4> distance{c.x(), area.width() - c.x(), c.y(), area.height() - c.y()};
    DockEdge edge = DockEdge::right;
    qreal best = 0;
    bool found = false;
    for (std::size_t i = 0; i < distance.size(); ++i) {
        // Strict less-than keeps the earlier edge on a tie.
        if (!found || distance[i] < best) {
            best = distance[i];
            edge = static_cast<DockEdge>(i);
            found = true;
        }
    }
    if (area.isEmpty()) edge = DockEdge::right;
    // When the area is smaller than the mark plus margins, the upper bound falls back to the
    // margin so the clamp stays valid.
    const qreal maxX = std::max(margin, area.width() - size.width() - margin);
    const qreal maxY = std::max(margin, area.height() - size.height() - margin);
    const qreal x = std::clamp(offset.x(), margin, maxX);
    const qreal y = std::clamp(offset.y(), margin, maxY);
    switch (edge) {
        case DockEdge::left:
            return {edge, {margin, y}};
        case DockEdge::right:
            return {edge, {maxX, y}};
        case DockEdge::top:
            return {edge, {x, margin}};
        case DockEdge::bottom:
            return {edge, {x, maxY}};
    }
    return {edge, {x, y}};
}

DockPosition DockSnapper::initial(const QSizeF& area, qreal markSize)
{
    return snap({area.width() - markSize - margin, 0.42 * area.height()}, {markSize, markSize}, area);
}

}  // namespace pv
