/*
 * Turns text into a QR matrix with libqrencode and paints it. setText() re-encodes into matrix_
 * and repaints. paintEvent scales the modules to the widget's shorter side and leaves a
 * four-module quiet zone on every side.
 */
#include "app/ui/widgets/pv_qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include "app/theme/pv_colors.h"

namespace pv {

PvQrMatrix PvQrMatrix::encode(const QString& text)
{
    PvQrMatrix m;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that fits the UTF-8 bytes. A null
    // result leaves `m` with side 0.
    QRcode* code = QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!code) return m;
    m.side = code->width;
    m.dark.resize(static_cast<std::size_t>(m.side * m.side));
    // In libqrencode's output the lowest bit of each byte marks a dark module; the other bits are
    // dropped.
    for (int i = 0; i < m.side * m.side; ++i) m.dark[static_cast<std::size_t>(i)] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}

PvQrCode::PvQrCode(const QString& text, int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
    setText(text);
}

void PvQrCode::setText(const QString& text)
{
    text_ = text;
    matrix_ = PvQrMatrix::encode(text);
    setAccessibleName(text);
    update();
}

void PvQrCode::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // When encoding failed, the widget stays a plain white square.
    if (matrix_.side == 0) return;
    const int quiet = 4;
    // The module size fits the symbol plus the quiet zone on both sides into the shorter edge: for
    // 180 px and side 21, 180 / 29 ≈ 6.21 px.
    const qreal module = static_cast<qreal>(std::min(width(), height())) / (matrix_.side + 2 * quiet);
    p.setPen(Qt::NoPen);
    p.setBrush(PvColors::navy);
    for (int y = 0; y < matrix_.side; ++y)
        for (int x = 0; x < matrix_.side; ++x)
            if (matrix_.at(x, y))
                p.drawRect(QRectF((x + quiet) * module, (y + quiet) * module, module + 0.02, module + 0.02));
}

}  // namespace pv
