#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/ui/session/dock_snapper.h"

namespace pv {

// Where the floating session tools' parts go in an area (the remote view): the 48-pixel mark, the
// strip of tiles it expands into along its edge, and the chat panel beside the strip.
namespace floating_layout {

inline constexpr qreal markSize = 48;
inline constexpr qreal stripThickness = 56;
inline constexpr qreal tileSpan = 44;  // a 38-pixel tile in its 3-pixel padding
inline constexpr qreal tileGap = 6;
inline constexpr QSizeF chatSize{300, 380};
// How far a release throws the mark: this long at its velocity.
inline constexpr qreal throwSeconds = 0.08;

// n × 44 + (n + 1) × 6.
qreal stripLength(int actionCount);
// The strip box for the mark at `mark` (its top-left corner) on `edge`: centred on the mark along
// the edge, aligned with the mark's outer side, kept 12 pixels inside the area when it fits.
QRectF stripBox(DockEdge edge, const QPointF& mark, int actionCount, const QSizeF& area);
// The chat panel beside the strip box, on the side away from the edge, 8 pixels off, kept inside.
QRectF chatBox(DockEdge edge, const QRectF& strip, const QSizeF& area);
// The same edge in a resized area: pinned 12 pixels in from that edge, clamped along it.
DockPosition fitToArea(const DockPosition& dock, const QSizeF& area);
// Where a mark released at `offset` with `velocity` (pixels per second) docks.
DockPosition release(const QPointF& offset, const QPointF& velocity, const QSizeF& area);

}  // namespace floating_layout
}  // namespace pv
