/*
 * Turns a dock position and an area size into rectangles for the mark, the strip and the chat
 * panel, and refits or snaps dock positions; each box is kept the snapper's margin inside the area
 * whenever it fits.
 */
#include "app/ui/session/floating_layout.h"

#include <algorithm>

namespace pv::floating_layout {
namespace {
constexpr qreal kMargin = DockSnapper::margin;
constexpr qreal kChatGap = 8;

// Clamps where a span of `length` starts so it stays the margin in from both ends of `room`. When
// it cannot fit, the upper bound falls to the margin, so the span starts there and runs past the
// far end. With margin 12, room 300 and length 200, 100 becomes 88.
qreal clampInside(qreal value, qreal length, qreal room)
{
    return std::clamp(value, kMargin, std::max(kMargin, room - length - kMargin));
}
}  // namespace

qreal stripLength(int actionCount) { return actionCount * tileSpan + (actionCount + 1) * tileGap; }

QRectF stripBox(DockEdge edge, const QPointF& mark, int actionCount, const QSizeF& area)
{
    const qreal length = stripLength(actionCount);
    const qreal half = markSize / 2;
    switch (edge) {
        case DockEdge::left:
        case DockEdge::right: {
            // The strip's centre matches the mark's: with 4 tiles (206 long) and a mark at y 100,
            // the top is 100 + 24 − 103 = 21 before clamping.
            const qreal top = clampInside(mark.y() + half - length / 2, length, area.height());
            // On the left edge the strip shares the mark's left side, on the right edge its right
            // side, so the strip's 8 extra pixels of thickness reach inward.
            const qreal left = edge == DockEdge::left ? mark.x() : mark.x() + markSize - stripThickness;
            return {left, top, stripThickness, length};
        }
        case DockEdge::top:
        case DockEdge::bottom: {
            const qreal left = clampInside(mark.x() + half - length / 2, length, area.width());
            const qreal top = edge == DockEdge::top ? mark.y() : mark.y() + markSize - stripThickness;
            return {left, top, length, stripThickness};
        }
    }
    return {};
}

QRectF chatBox(DockEdge edge, const QRectF& strip, const QSizeF& area)
{
    QPointF at;
    switch (edge) {
        case DockEdge::left:
            at = {strip.right() + kChatGap, strip.top()};
            break;
        case DockEdge::right:
            // On the right edge the panel ends 8 pixels left of the strip: a strip at x 500 puts
            // it at 500 − 8 − 300 = 192.
            at = {strip.left() - kChatGap - chatSize.width(), strip.top()};
            break;
        case DockEdge::top:
            at = {strip.left(), strip.bottom() + kChatGap};
            break;
        case DockEdge::bottom:
            at = {strip.left(), strip.top() - kChatGap - chatSize.height()};
            break;
    }
    return {clampInside(at.x(), chatSize.width(), area.width()), clampInside(at.y(), chatSize.height(), area.height()),
            chatSize.width(), chatSize.height()};
}

DockPosition fitToArea(const DockPosition& dock, const QSizeF& area)
{
    // The largest offset that keeps the mark the margin inside; it never drops below the margin,
    // even in an area too small for the mark.
    const qreal maxX = std::max(kMargin, area.width() - markSize - kMargin);
    const qreal maxY = std::max(kMargin, area.height() - markSize - kMargin);
    QPointF at(std::clamp(dock.offset.x(), kMargin, maxX), std::clamp(dock.offset.y(), kMargin, maxY));
    switch (dock.edge) {
        case DockEdge::left:
            at.setX(kMargin);
            break;
        case DockEdge::right:
            at.setX(maxX);
            break;
        case DockEdge::top:
            at.setY(kMargin);
            break;
        case DockEdge::bottom:
            at.setY(maxY);
            break;
    }
    return {dock.edge, at};
}

DockPosition release(const QPointF& offset, const QPointF& velocity, const QSizeF& area)
{
    // Projects the mark throwSeconds ahead before snapping: 1000 px/s to the right adds 80 pixels.
    return DockSnapper::snap(offset + velocity * throwSeconds, {markSize, markSize}, area);
}

}  // namespace pv::floating_layout
