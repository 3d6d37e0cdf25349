#pragma once

#include <QWidget>

namespace pv {

// The product mark, finished and still, at size × size.
class PvMark final : public QWidget {
    Q_OBJECT
public:
    explicit PvMark(int size = 32, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int size_;
};

}  // namespace pv
