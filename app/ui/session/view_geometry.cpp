/*
 * layout computes the letterboxed fit of the video in the view; local points then go through pan
 * and scale (toScene) and through that fit (origin and content size) to picture fractions, and
 * localOf goes back the same way. clamp runs after every change of viewport, scale or pan, keeping
 * scale at 1 with no pan or keeping the zoomed picture over the whole view.
 */
#include "app/ui/session/view_geometry.h"

#include <algorithm>

namespace pv {

void ViewGeometry::layout(const QSizeF& size, qreal videoWidth, qreal videoHeight)
{
    viewport_ = size;
    if (videoWidth < 1 || videoHeight < 1) {
        content_ = size;
        origin_ = QPointF();
    } else {
        // View 800×600, video 1920×1080: s = min(0.417, 0.556) = 0.417, so content is 800×450 at
        // origin (0, 75).
        const qreal s = std::min(size.width() / videoWidth, size.height() / videoHeight);
        content_ = QSizeF(videoWidth * s, videoHeight * s);
        origin_ = QPointF((size.width() - videoWidth * s) / 2, (size.height() - videoHeight * s) / 2);
    }
    clamp();
}

QPointF ViewGeometry::unclamped(const QPointF& local) const
{
    const QPointF scene = toScene(local);
    // No empty-content check here; normalize and normalizeClamped test content_ before calling.
    return QPointF((scene.x() - origin_.x()) / content_.width(), (scene.y() - origin_.y()) / content_.height());
}

std::optional<QPointF> ViewGeometry::normalize(const QPointF& local) const
{
    if (content_.isEmpty()) return std::nullopt;
    const QPointF n = unclamped(local);
    if (n.x() < 0 || n.x() > 1 || n.y() < 0 || n.y() > 1) return std::nullopt;
    return n;
}

QPointF ViewGeometry::normalizeClamped(const QPointF& local) const
{
    if (content_.width() <= 0 || content_.height() <= 0) return {0.5, 0.5};
    const QPointF n = unclamped(local);
    return {std::clamp(n.x(), 0.0, 1.0), std::clamp(n.y(), 0.0, 1.0)};
}

QPointF ViewGeometry::localOf(const QPointF& n) const
{
    return toLocal(origin_ + QPointF(n.x() * content_.width(), n.y() * content_.height()));
}

void ViewGeometry::zoomTo(const QPointF& scenePoint, const QPointF& localFocal, qreal newScale)
{
    scale_ = std::clamp(newScale, 1.0, maxScale);
    // Chosen so that scenePoint lands under localFocal at the new scale, since local = scene ×
    // scale + pan.
    pan_ = localFocal - scenePoint * scale_;
    clamp();
}

void ViewGeometry::panBy(const QPointF& delta)
{
    pan_ += delta;
    clamp();
}

void ViewGeometry::reveal(const QPointF& p)
{
    // At scale 1 clamp keeps the pan at zero, so there is nothing to reveal.
    if (scale_ <= 1) return;
    qreal dx = 0;
    qreal dy = 0;
    if (p.x() < revealMargin) dx = revealMargin - p.x();
    if (p.x() > viewport_.width() - revealMargin) dx = (viewport_.width() - revealMargin) - p.x();
    if (p.y() < revealMargin) dy = revealMargin - p.y();
    if (p.y() > viewport_.height() - revealMargin) dy = (viewport_.height() - revealMargin) - p.y();
    if (dx != 0 || dy != 0) panBy({dx, dy});
}

QTransform ViewGeometry::matrix() const
{
    QTransform t;
    t.translate(pan_.x(), pan_.y());
    t.scale(scale_, scale_);
    return t;
}

void ViewGeometry::clamp()
{
    if (scale_ <= 1) {
        scale_ = 1;
        pan_ = QPointF();
        return;
    }
    // At scale 2 on an 800-pixel-wide view, pan.x stays in [-800, 0], so the 1600-pixel scaled
    // view always covers it.
    pan_.setX(std::clamp(pan_.x(), viewport_.width() * (1 - scale_), 0.0));
    pan_.setY(std::clamp(pan_.y(), viewport_.height() * (1 - scale_), 0.0));
}

}  // namespace pv
