/*
 * Builds the program's icon by painting the product mark, antialiased on a transparent square, at
 * each of seven sizes from 16 to 256 pixels, and adding every result to one QIcon.
 */
#include "host/program/app_icon.h"

#include <QPainter>
#include <QPixmap>

#include "app/ui/widgets/pv_mark_painter.h"

namespace pv {

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        PvMarkPainter::paint(p, QRectF(0, 0, size, size));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace pv
