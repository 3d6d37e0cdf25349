#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;

namespace pv {

class PvTransformEffect;

// Hover and press feedback for a widget: it shrinks to 0.98 while pressed and enabled (never with
// reduced motion) and, while hovered, enabled, lifting and not pressed, floats over a navy shadow
// (14 %, 6 px down, blur 14, radius-8 box). Both animate over 120 ms with ease-out.
//
// Attach it once; it lives as the target's child and draws through a graphics effect on the target
// (so the target must not carry another effect).
class PvPressable final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvPressable)
public:
    static PvPressable* attach(QWidget* target, bool lift = true);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setLift(bool lift);
    void setRadius(qreal radius);

    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    // The values the effect is heading for: scale, and shadow strength from 0 to 1.
    qreal targetScale() const;
    qreal targetLift() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PvPressable(QWidget* target, bool lift);
    void refresh();
    void apply();

    QPointer<QWidget> target_;
    PvTransformEffect* effect_;
    QVariantAnimation scaleAnim_;
    QVariantAnimation liftAnim_;
    bool enabled_ = true;
    bool lift_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
    qreal radius_ = 8;
    qreal scale_ = 1;  // the values on screen
    qreal lifted_ = 0;
};

}  // namespace pv
