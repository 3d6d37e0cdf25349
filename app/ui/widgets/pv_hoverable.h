#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace pv {

// Holds one child and, while hovered, lays `highlight` at 55 % opacity behind it (radius 8),
// fading in and out over 120 ms.
class PvHoverable final : public QWidget {
    Q_OBJECT
public:
    explicit PvHoverable(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    bool isHovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void animateTo(qreal value);

    QWidget* child_ = nullptr;
    QVariantAnimation fade_;
    bool hovered_ = false;
};

}  // namespace pv
