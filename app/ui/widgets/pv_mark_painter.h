#pragma once

#include <QRectF>

class QPainter;

namespace pv {

// How far each part of the product mark has come in (all 1 for the finished mark).
struct PvMarkFrame {
    qreal backgroundScale = 1;    // about the centre
    qreal backgroundOpacity = 1;
    qreal barHeight = 32;         // units, grows downward from 16
    qreal bowlClip = 46;          // units: the bowl shows left of this x
    qreal pointerProgress = 1;    // a: shifted by (1 − a) × 10 units right and down, opacity a
};

// Draws the product mark on a square on a 64-unit grid: a #0B57D0 rounded square (radius 16), the
// white monogram from straight strokes (an 8 × 32 bar from 16 units down and a bowl beside it) and
// a #BFD6FF pointer through (40,40) (49,49) (49,43) (55,43) (46,34).
class PvMarkPainter final {
public:
    PvMarkPainter() = delete;
    static void paint(QPainter& p, const QRectF& square, const PvMarkFrame& frame = {});
};

}  // namespace pv
