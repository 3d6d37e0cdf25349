#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace pv {

// The edge of the remote view the floating tools' mark sits on; the order breaks ties.
enum class DockEdge { left, right, top, bottom };

struct DockPosition {
    DockEdge edge = DockEdge::right;
    QPointF offset;  // top-left corner of the mark, in the view's pixels

    bool operator==(const DockPosition&) const = default;
    QString toString() const;
};

// Where a released mark docks: the nearest edge of the area, 12 pixels in from every edge.
class DockSnapper final {
public:
    static constexpr qreal margin = 12;
    static DockPosition snap(const QPointF& offset, const QSizeF& size, const QSizeF& area);
    // The first position: the right edge at 42 % of the height.
    static DockPosition initial(const QSizeF& area, qreal markSize = 48);
};

}  // namespace pv
