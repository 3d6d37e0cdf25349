#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace pv {

class PvText;

// The look of a dialog: a `surface` panel with radius 14, 24 pixels of padding, an optional title
// (Sora 16/600, letter spacing −0.32), the body (Inter 14 in `text` when given as text) and a row of
// actions at the end. Between 280 and 560 pixels wide.
class PvDialogPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PvDialogPanel(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setBody(QWidget* body);
    void setBodyText(const QString& text);
    void addAction(QWidget* action);

    PvText* titleLabel() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QVBoxLayout* layout_;
    PvText* title_;
    QWidget* body_ = nullptr;
    QHBoxLayout* actions_;
};

}  // namespace pv
