/*
 * Maps the splash controller value t to a frame and paints that frame. frame() turns t into the
 * mark's part parameters and the wordmark's fade and drop. paint() centres the mark and the
 * wordmark vertically as one block and hands the mark to PvMarkPainter. The frame is worked out
 * again on every paint, so the painter keeps no animation state between paints.
 */
#include "app/ui/splash/pv_splash_painter.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_cubic.h"
#include "app/theme/pv_typography.h"

namespace pv {
namespace {

constexpr qreal kMark = 120;
constexpr qreal kGap = 22;

QFont wordmarkFont()
{
    QFont f = PvTypography::sora(26, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return f;
}

}  // namespace

PvSplashPainter::Frame PvSplashPainter::frame(qreal t)
{
    Frame f;
    // At t = 0 the scale is 0.6 and it reaches 1 by t = 0.45; the back ease may pass 1 on the way.
    f.mark.backgroundScale = 0.6 + 0.4 * pvSegment(t, 0, 0.45, PvCubic::easeOutBack);
    // Clamped so opacity stays within 0 to 1 whatever range the curve produces.
    f.mark.backgroundOpacity = std::clamp(pvSegment(t, 0, 0.3, PvCubic::easeOut), 0.0, 1.0);
    f.mark.barHeight = 32 * pvSegment(t, 0.3, 0.6);
    f.mark.bowlClip = 26 + 20 * pvSegment(t, 0.42, 0.72);
    f.mark.pointerProgress = pvSegment(t, 0.6, 0.9, PvCubic::easeOutBack);
    // w is computed once so fade and drop stay in step: w = 0.5 gives opacity 0.5 and a 5-pixel
    // drop.
    const qreal w = pvSegment(t, 0.55, 0.95);
    f.wordmarkOpacity = w;
    f.wordmarkDrop = (1 - w) * 10;
    return f;
}

void PvSplashPainter::paint(QPainter& p, const QRectF& area) const
{
    const Frame f = frame();
    p.save();
    p.fillRect(area, dark_ ? QColor(0x0D, 0x15, 0x26) : QColor(0xF4, 0xF7, 0xFC));
    const QFontMetricsF fm(wordmarkFont());
    // The block is the mark, the gap and one wordmark line. In a 600-pixel area with a 35-pixel
    // font height, total is 177 and top lies 211.5 below the area's top.
    const qreal total = kMark + kGap + fm.height();
    const qreal top = area.top() + (area.height() - total) / 2;
    const QRectF mark(area.center().x() - kMark / 2, top, kMark, kMark);
    PvMarkPainter::paint(p, mark, f.mark);
    p.setOpacity(std::clamp(f.wordmarkOpacity, 0.0, 1.0));
    p.setFont(wordmarkFont());
    p.setPen(dark_ ? QColor(0xE6, 0xEC, 0xF8) : PvColors::navy);
    // The drop only moves the text box down; the box spans the full width so centring does not
    // depend on the text's width.
    const QRectF word(area.left(), mark.bottom() + kGap + f.wordmarkDrop, area.width(), fm.height());
    p.drawText(word, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Peraview"));
    // Restores the opacity, font and pen changed above for the caller's painter.
    p.restore();
}

}  // namespace pv
