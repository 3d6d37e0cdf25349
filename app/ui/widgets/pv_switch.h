#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace pv {

// An on/off switch: track brand when on and `border` when off (no outline), thumb white when on and
// `textMuted` when off; the thumb slides and grows as it turns on.
class PvSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PvSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void animateTo(bool on);

    QVariantAnimation slide_;
};

}  // namespace pv
