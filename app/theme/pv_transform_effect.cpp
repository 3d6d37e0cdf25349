/*
 * Draws its widget through a transform built from four stored values: opacity, scale, offset and a
 * box shadow with a corner radius. Each setter ignores a value equal to the current one and
 * otherwise schedules a repaint. The offset and the shadow's reach also change how far the drawing
 * spills past the widget, so their setters call updateBoundingRect and boundingRectFor grows the
 * area to match. draw renders the source untouched while every value is at identity; otherwise it
 * paints the shadow and the source pixmap under the combined transform.
 */
#include "app/theme/pv_transform_effect.h"

#include <QPainter>

namespace pv {

PvTransformEffect::PvTransformEffect(QObject* parent) : QGraphicsEffect(parent) {}

void PvTransformEffect::setOpacity(qreal opacity)
{
    // Clamped so animations may overshoot: 1.3 is stored as 1 and −0.2 as 0.
    opacity = qBound<qreal>(0, opacity, 1);
    if (qFuzzyCompare(opacity_, opacity)) return;
    opacity_ = opacity;
    update();
}

void PvTransformEffect::setScale(qreal scale)
{
    if (qFuzzyCompare(scale_, scale)) return;
    scale_ = scale;
    update();
}

void PvTransformEffect::setOffset(QPointF offset)
{
    if (offset_ == offset) return;
    offset_ = offset;
    // The offset moves the drawing outside the widget's rect, so the effect's bounding rect must
    // be recomputed before the repaint.
    updateBoundingRect();
    update();
}

void PvTransformEffect::setShadow(const PvShadow& shadow, qreal radius)
{
    shadow_ = shadow;
    radius_ = radius;
    // The reach only grows, so a fading shadow never leaves marks behind.
    const QMarginsF e = shadow.extent();
    const QMarginsF grown(std::max(reach_.left(), e.left()), std::max(reach_.top(), e.top()),
                          std::max(reach_.right(), e.right()), std::max(reach_.bottom(), e.bottom()));
    if (grown != reach_) {
        reach_ = grown;
        updateBoundingRect();
    }
    update();
}

bool PvTransformEffect::isIdentity() const
{
    return qFuzzyCompare(opacity_, 1.0) && qFuzzyCompare(scale_, 1.0) && offset_.isNull() && !shadow_.isVisible();
}

QRectF PvTransformEffect::boundingRectFor(const QRectF& rect) const
{
    // Covers both the resting and the moved position: a 100×40 rect with offset (0, 8) gives 0,0
    // to 100,48, then the shadow reach is added on every side.
    QRectF moved = rect.united(rect.translated(offset_));
    return moved.marginsAdded(reach_);
}

void PvTransformEffect::draw(QPainter* painter)
{
    if (isIdentity()) {
        drawSource(painter);
        return;
    }
    // A fully faded widget draws nothing, and no pixmap is fetched.
    if (opacity_ <= 0) return;
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity_);
    painter->translate(offset_);
    // Scaling about the box centre: move the origin to the centre, scale, then move back, so a 0.9
    // scale shrinks the widget evenly toward its middle.
    const QPointF c = box.center();
    painter->translate(c);
    painter->scale(scale_, scale_);
    painter->translate(-c);
    shadow_.paint(*painter, box, radius_);
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

}  // namespace pv
