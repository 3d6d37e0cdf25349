#pragma once

namespace pv {

// A cubic Bézier timing function from (0,0) to (1,1) through two control points, as in CSS. The y
// values may leave 0–1 (an overshooting curve); x must stay within 0–1.
class PvCubic final {
public:
    constexpr PvCubic(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // The curve's y at progress x (clamped to 0–1 before use; exact at both ends).
    double transform(double x) const;

    static const PvCubic easeOutCubic;  // (0.215, 0.61, 0.355, 1)
    static const PvCubic easeOut;       // (0, 0, 0.58, 1)
    static const PvCubic easeIn;        // (0.42, 0, 1, 1)
    static const PvCubic easeOutBack;   // (0.175, 0.885, 0.32, 1.275), overshoots

private:
    double x1_, y1_, x2_, y2_;
};

// An animation segment: 0 up to `begin`, 1 from `end`, the curve in between.
double pvSegment(double t, double begin, double end, const PvCubic& curve = PvCubic::easeOutCubic);

}  // namespace pv
