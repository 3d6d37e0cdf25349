/*
 * Paints the mark with PvMarkPainter's default frame into a fixed size × size square at the
 * top-left.
 */
#include "app/ui/widgets/pv_mark.h"

#include <QPainter>

#include "app/ui/widgets/pv_mark_painter.h"

namespace pv {

PvMark::PvMark(int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PvMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PvMarkPainter::paint(p, QRectF(0, 0, size_, size_));
}

}  // namespace pv
