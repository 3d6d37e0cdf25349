#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace pv {

// The modules of a QR code (libqrencode, byte mode, error correction level M): side × side booleans,
// true for dark, without the quiet zone. Empty when the text cannot be encoded.
struct PvQrMatrix {
    int side = 0;
    std::vector<bool> dark;

    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * side + x)]; }
    static PvQrMatrix encode(const QString& text);
};

// A QR code drawn with square modules and eyes, dark blue on white, with a four-module quiet zone, at
// `size` × `size` logical pixels.
class PvQrCode final : public QWidget {
    Q_OBJECT
public:
    explicit PvQrCode(const QString& text = {}, int size = 180, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    const PvQrMatrix& matrix() const { return matrix_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    PvQrMatrix matrix_;
    int size_;
};

}  // namespace pv
