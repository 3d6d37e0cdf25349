#pragma once

#include <QRectF>

#include "app/ui/widgets/pv_mark_painter.h"

class QPainter;

namespace pv {

// One frame of the splash animation at controller value t (0 to 1), or the final frame throughout
// when motion is reduced. Each part moves in its own segment of t:
//   background: scale 0.6 → 1 over 0–0.45 (back ease-out, overshoots), opacity over 0–0.3 (ease-out);
//   monogram bar: grows down over 0.3–0.6; bowl: revealed from x = 26 to 46 units over 0.42–0.72;
//   pointer: a = 0.6–0.9 (back ease-out), shifted by (1 − a) × 10 units, opacity a;
//   wordmark: opacity over 0.55–0.95, rising from 10 pixels below.
// Unnamed curves are cubic ease-out.
class PvSplashPainter final {
public:
    struct Frame {
        PvMarkFrame mark;
        qreal wordmarkOpacity = 1;
        qreal wordmarkDrop = 0;  // pixels below its place
    };

    PvSplashPainter(qreal t, bool reducedMotion, bool dark) : t_(t), reduced_(reducedMotion), dark_(dark) {}

    static Frame frame(qreal t);
    Frame frame() const { return frame(reduced_ ? 1.0 : t_); }

    // Paints the whole splash into `area`: the plain background, the 120 × 120 mark, a 22-pixel
    // gap and the wordmark "Peraview" (Sora 26/700, letter spacing −0.5), centred.
    void paint(QPainter& p, const QRectF& area) const;

    bool shouldRepaint(const PvSplashPainter& old) const { return old.t_ != t_ || old.reduced_ != reduced_ || old.dark_ != dark_; }

private:
    qreal t_;
    bool reduced_;
    bool dark_;
};

}  // namespace pv
