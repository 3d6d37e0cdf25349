#pragma once

#include <QGraphicsEffect>

#include "app/theme/pv_shadow.h"

namespace pv {

// Draws a widget faded, scaled about its centre, moved, and over a rounded box shadow: what the
// press feedback, pop-in, fade-through, dialog entrance and page transitions animate. With the
// identity values it draws the widget unchanged. The shadow may reach outside the widget.
class PvTransformEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PvTransformEffect(QObject* parent = nullptr);

    qreal opacity() const { return opacity_; }
    qreal scale() const { return scale_; }
    QPointF offset() const { return offset_; }

    void setOpacity(qreal opacity);
    void setScale(qreal scale);
    void setOffset(QPointF offset);
    // The shadow of the widget's rounded box, and the box's corner radius.
    void setShadow(const PvShadow& shadow, qreal radius);

    bool isIdentity() const;

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal opacity_ = 1;
    qreal scale_ = 1;
    QPointF offset_;
    PvShadow shadow_;
    qreal radius_ = 0;
    QMarginsF reach_;
};

}  // namespace pv
