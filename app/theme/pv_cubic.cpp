/*
 * Evaluates CSS-style cubic Bézier timing curves. bezier gives one coordinate of the curve, with
 * end points 0 and 1, at parameter m. transform finds m for the given x by bisection and returns y
 * there, and pvSegment maps a time window onto one curve.
 */
#include "app/theme/pv_cubic.h"

#include <algorithm>

namespace pv {
namespace {

double bezier(double a, double b, double m) { return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m; }

}  // namespace

const PvCubic PvCubic::easeOutCubic{0.215, 0.61, 0.355, 1.0};
const PvCubic PvCubic::easeOut{0.0, 0.0, 0.58, 1.0};
const PvCubic PvCubic::easeIn{0.42, 0.0, 1.0, 1.0};
const PvCubic PvCubic::easeOutBack{0.175, 0.885, 0.32, 1.275};

double PvCubic::transform(double x) const
{
    x = std::clamp(x, 0.0, 1.0);
    if (x == 0.0 || x == 1.0) return x;
    // x(m) is monotonic for control x values in 0–1: bisect for the parameter m.
    double lo = 0.0, hi = 1.0;
    // 48 halvings narrow m to within 2^-48.
    for (int i = 0; i < 48; ++i) {
        const double mid = (lo + hi) / 2;
        if (bezier(x1_, x2_, mid) < x) lo = mid;
        else hi = mid;
    }
    return bezier(y1_, y2_, (lo + hi) / 2);
}

double pvSegment(double t, double begin, double end, const PvCubic& curve)
{
    if (t <= begin) return 0.0;
    if (t >= end) return 1.0;
    return curve.transform((t - begin) / (end - begin));
}

}  // namespace pv
