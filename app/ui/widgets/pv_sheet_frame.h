#pragma once

#include <QWidget>

class QScrollArea;

namespace pv {

// The panel of a sheet: `surface` with radius 16 and a `border` outline, its content scrollable
// and kept inside the rounded shape.
class PvSheetFrame final : public QWidget {
    Q_OBJECT
public:
    explicit PvSheetFrame(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QScrollArea* scroll_;
    QWidget* content_;
};

}  // namespace pv
