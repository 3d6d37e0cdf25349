/*
 * Paints box shadows. paint() grows the box by spread, moves it by offset and converts blur to
 * sigma. With no blur it fills the rounded box directly. Otherwise it takes a blurred mask of the
 * shape, made by three box-blur passes and cached by size, radius and sigma. It then tints a copy
 * of that mask with the shadow colour and draws it so its margin falls outside the box. extent()
 * gives the same reach as margins, so callers can reserve room for the shadow.
 */
#include "app/theme/pv_shadow.h"

#include <QCache>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace pv {
namespace {

// Example: blur 10 gives sigma 10 × 0.57735 + 0.5 ≈ 6.27. A blur of 0 or less gives 0, which makes
// paint() fill without blurring.
qreal sigmaOf(qreal blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// One box-blur pass over the alpha channel, horizontally then vertically.
void boxBlur(QImage& img, int radius)
{
    if (radius < 1) return;
    const int w = img.width(), h = img.height();
    // One buffer sized for the longest line serves both passes.
    std::vector<int> line(std::max(w, h));
    const int window = 2 * radius + 1;
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? img.scanLine(l)[i * 4 + 3] : img.scanLine(i)[l * 4 + 3];
            };
            // The line is copied first, so the running sum reads the original values while results
            // are written back in place.
            for (int i = 0; i < n; ++i) line[i] = at(i);
            int sum = 0;
            // Pixels outside the image count as 0, so edges fade toward transparent.
            for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
            for (int i = 0; i < n; ++i) {
                // The sum is always divided by the full window width. Example: radius 1 on the
                // line [0,255,0] gives 85, 85, 85.
                at(i) = static_cast<uchar>(sum / window);
                const int out = i - radius, in = i + radius + 1;
                // The window slides one pixel: the value entering on the right is added and the
                // one leaving on the left is subtracted.
                sum += (in < n ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    pass(true);
    pass(false);
}

// A white rounded rectangle (alpha only) of the given size, blurred to `sigma`, with a margin.
QImage blurredShape(QSizeF size, qreal radius, qreal sigma, int margin)
{
    // Colour is not part of the key, because tinting happens on a copy after the cache lookup.
    const QString key = QStringLiteral("%1x%2 r%3 s%4").arg(size.width()).arg(size.height()).arg(radius).arg(sigma);
    // Each entry costs 1, so the cache holds at most 64 masks. It is a shared static with no
    // locking.
    static QCache<QString, QImage> cache(64);
    // The cached image is returned by value. Painting on it in paint() detaches the copy, so the
    // cached mask stays untouched.
    if (QImage* hit = cache.object(key)) return *hit;
    QImage img(QSize(qCeil(size.width()) + 2 * margin, qCeil(size.height()) + 2 * margin),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Only the alpha values are used; paint() replaces the colour afterwards.
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
    }
    // Three box blurs of width w approximate a Gaussian with sigma² = (w² − 1) / 4.
    const int box = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int i = 0; i < 3; ++i) boxBlur(img, box);
    // The cache owns its own copy.
    cache.insert(key, new QImage(img));
    return img;
}

}  // namespace

QMarginsF PvShadow::extent() const
{
    // Example: spread 0, blur 10 and offset (0,4) give a reach of about 18.8, so the margins are
    // left 18.8, top 14.8, right 18.8 and bottom 22.8.
    const qreal reach = spread + 3 * sigmaOf(blur);
    return QMarginsF(std::max<qreal>(0, reach - offset.x()), std::max<qreal>(0, reach - offset.y()),
                     std::max<qreal>(0, reach + offset.x()), std::max<qreal>(0, reach + offset.y()));
}

void PvShadow::paint(QPainter& p, const QRectF& rect, qreal radius) const
{
    // A colour with zero alpha draws nothing.
    if (!isVisible()) return;
    const QRectF box = rect.adjusted(-spread, -spread, spread, spread).translated(offset);
    // The corner radius follows the spread, and a negative spread cannot make it negative.
    const qreal r = std::max<qreal>(0, radius + spread);
    const qreal sigma = sigmaOf(blur);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (sigma <= 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(box, r, r);
    } else {
        // The margin holds the blur's reach of 3 sigma. Example: sigma 6.27 gives 19 px on each
        // side.
        const int margin = qCeil(3 * sigma);
        QImage shape = blurredShape(box.size(), r, sigma, margin);
        QPainter tint(&shape);
        // SourceIn keeps the mask's alpha shape and takes the colour from the fill, so the
        // colour's own alpha scales the shadow.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(shape.rect(), color);
        tint.end();
        p.drawImage(box.topLeft() - QPointF(margin, margin), shape);
    }
    p.restore();
}

}  // namespace pv
