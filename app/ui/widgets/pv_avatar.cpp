/*
 * Paints a fixed-size avatar tile with centred initials. The single size value drives the size
 * hint, corner radius and font size.
 */
#include "app/ui/widgets/pv_avatar.h"

#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"

namespace pv {

PvAvatar::PvAvatar(const QString& initials, int size, QWidget* parent)
    : QWidget(parent), initials_(initials), size_(size)
{
    // A fixed policy keeps layouts at the sizeHint square of size_.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PvAvatar::setInitials(const QString& initials)
{
    initials_ = initials;
    update();
}

void PvAvatar::setAvatarSize(int size)
{
    size_ = size;
    // sizeHint depends on size_, so layouts are told; size 40 gives a 12-pixel radius and 16-pixel
    // text.
    updateGeometry();
    update();
}

void PvAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Geometry comes from size_, not the widget's rect, so a larger widget keeps the tile at its
    // top-left.
    const QRectF box(0, 0, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(pv(this).surfaceAlt);
    // The radius scales with size, so the tile keeps its shape at every size.
    p.drawRoundedRect(box, 0.3 * size_, 0.3 * size_);
    p.setFont(PvTypography::inter(0.4 * size_, 700));
    p.setPen(PvColors::brand);
    p.drawText(box, Qt::AlignCenter, initials_);
}

}  // namespace pv
