#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace pv {

// Presence: offline, a plain #C9D3E6 circle; online, a success-coloured circle whose ring pulses
// three times (2.2 s each) from the moment it comes online, then rests. For a pulse value v the ring
// is the circle grown by 8 × v in the success colour at opacity (1 − v) × 0.55; it is drawn around
// the dot without taking layout room. Going offline stops it.
class PvOnlineDot final : public QWidget {
    Q_OBJECT
public:
    explicit PvOnlineDot(bool online = false, int size = 10, QWidget* parent = nullptr);

    bool isOnline() const { return online_; }
    void setOnline(bool online);
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }
    // Stops the pulse and shows the ring at a given value (for still pictures).
    void showPulseValue(qreal v);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void applyRing(qreal v);

    bool online_ = false;
    int size_;
    QVariantAnimation pulse_;
};

}  // namespace pv
