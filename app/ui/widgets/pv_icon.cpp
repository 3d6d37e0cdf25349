/*
 * A fixed-size widget that paints one icon. A size change calls updateGeometry so layouts re-read
 * sizeHint, while icon and colour changes only repaint. With no colour set, the theme's muted text
 * colour is looked up on each paint.
 */
#include "app/ui/widgets/pv_icon.h"

#include <QPainter>

#include "app/theme/pv_theme.h"

namespace pv {

PvIcon::PvIcon(PvIconCode icon, int size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PvIcon::setIcon(PvIconCode icon)
{
    icon_ = icon;
    update();
}

void PvIcon::setIconSize(int size)
{
    size_ = size;
    updateGeometry();
    update();
}

void PvIcon::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void PvIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PvIcons::paint(p, rect(), icon_, size_, color_.value_or(pv(this).textMuted));
}

}  // namespace pv
