#pragma once

#include <QWidget>

#include <functional>

namespace pv {

class PvText;

// A warm notice: a #FFF4E5 box with a #F7D9A8 outline, radius 8, padding 10 × 9, its text in
// #8A5A0A at 12 pixels with line height 1.45. With an on-tap action the whole box is clickable.
class PvWarningBox final : public QWidget {
    Q_OBJECT
public:
    explicit PvWarningBox(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PvText* text_;
    std::function<void()> onTap_;
};

}  // namespace pv
