#pragma once

#include <QColor>
#include <QWidget>

namespace pv {

// The tones of a badge, in this order.
enum class PvBadgeTone { ok, blue, grey, warn };

struct PvBadgeColors {
    QColor text;
    QColor fill;
};
PvBadgeColors pvBadgeColors(PvBadgeTone tone);

// A pill (radius 20, padding 9 × 2) with an 11-pixel, weight-600 label in the tone's colours.
class PvBadge final : public QWidget {
    Q_OBJECT
public:
    explicit PvBadge(const QString& label = {}, PvBadgeTone tone = PvBadgeTone::blue, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setTone(PvBadgeTone tone);
    PvBadgeTone tone() const { return tone_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString label_;
    PvBadgeTone tone_;
};

}  // namespace pv
