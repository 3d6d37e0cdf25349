/*
 * Draws the presence dot and animates its ring through a graphics effect. The widget paints only
 * the circle, while RingEffect paints the ring in the 8 extra pixels it claims around the source,
 * then draws the dot over it. The pulse drives the effect's value through applyRing, which forces
 * 0 while offline.
 */
#include "app/ui/widgets/pv_online_dot.h"

#include <QGraphicsEffect>
#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_motion.h"

namespace pv {
namespace {

constexpr qreal kSpread = 8;

// Paints the ring around the dot: outside the widget, like a box shadow.
class RingEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    qreal value = 0;

protected:
    QRectF boundingRectFor(const QRectF& r) const override { return r.adjusted(-kSpread, -kSpread, kSpread, kSpread); }
    void draw(QPainter* p) override
    {
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        // Values 0 and 1 draw no ring, so rest and each loop's end look the same.
        if (value > 0 && value < 1) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(PvColors::withOpacity(PvColors::success, (1 - value) * 0.55));
            const qreal grow = kSpread * value;
            p->drawEllipse(box.adjusted(-grow, -grow, grow, grow));
            p->restore();
        }
        drawSource(p);
    }
};

}  // namespace

PvOnlineDot::PvOnlineDot(bool online, int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGraphicsEffect(new RingEffect(this));
    pulse_.setDuration(static_cast<int>(PvMotion::pulse.count()));
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setLoopCount(3);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyRing(v.toReal()); });
    connect(&pulse_, &QVariantAnimation::finished, this, [this] { applyRing(0); });
    setOnline(online);
}

void PvOnlineDot::setOnline(bool online)
{
    // Repeating the current state is ignored, so an online dot does not restart its pulse; going
    // offline is still reapplied while a pulse runs.
    if (online == online_ && (online || !isPulsing())) return;
    online_ = online;
    pulse_.stop();
    applyRing(0);
    // Reduced motion skips the pulse and leaves a plain solid dot.
    if (online_ && !PvMotion::reduced(this)) pulse_.start();
    update();
}

void PvOnlineDot::showPulseValue(qreal v)
{
    pulse_.stop();
    applyRing(v);
}

void PvOnlineDot::applyRing(qreal v)
{
    // The static_cast relies on the constructor having installed a RingEffect.
    auto* ring = static_cast<RingEffect*>(graphicsEffect());
    ring->value = online_ ? v : 0;
    ring->update();
}

void PvOnlineDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(online_ ? PvColors::success : PvColors::lightControl);
    p.drawEllipse(QRectF(0, 0, size_, size_));
}

}  // namespace pv
