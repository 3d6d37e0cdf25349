#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace pv {

// The mapping between the remote view's local coordinates and the host picture: the picture fitted
// letterboxed into the view, an optional zoom (1 to 4) and pan, and conversions both ways.
// Normalised points are fractions (0 to 1) of the host picture, x from the left, y from the top.
// Invariant: scale 1 and no pan, or scale above 1 with the zoomed picture covering the view.
class ViewGeometry final {
public:
    static constexpr qreal maxScale = 4.0;
    static constexpr qreal revealMargin = 48.0;

    // Sets the view size and fits a video of that size (below 1 pixel: the whole view is the picture).
    void layout(const QSizeF& size, qreal videoWidth, qreal videoHeight);

    QPointF toScene(const QPointF& local) const { return (local - pan_) / scale_; }
    QPointF toLocal(const QPointF& scene) const { return scene * scale_ + pan_; }
    // None outside the picture (both bounds included) or before any layout.
    std::optional<QPointF> normalize(const QPointF& local) const;
    // Clamped into the picture; (0.5, 0.5) when the picture is empty.
    QPointF normalizeClamped(const QPointF& local) const;
    QPointF localOf(const QPointF& normalized) const;

    void zoomTo(const QPointF& scenePoint, const QPointF& localFocal, qreal newScale);
    void panBy(const QPointF& delta);
    // While zoomed, pans so that the point stays 48 pixels inside the view.
    void reveal(const QPointF& local);
    QTransform matrix() const;

    QSizeF viewport() const { return viewport_; }
    QPointF contentOrigin() const { return origin_; }
    QSizeF contentSize() const { return content_; }
    qreal scale() const { return scale_; }
    QPointF pan() const { return pan_; }

private:
    QPointF unclamped(const QPointF& local) const;
    void clamp();

    QSizeF viewport_;
    QPointF origin_;
    QSizeF content_;
    qreal scale_ = 1;
    QPointF pan_;
};

}  // namespace pv
