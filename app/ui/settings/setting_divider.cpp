/*
 * Draws a one-pixel horizontal rule across the full width, centred vertically. It expands
 * horizontally but keeps a fixed height.
 */
#include "app/ui/settings/setting_divider.h"

#include <QPainter>

#include "app/theme/pv_theme.h"

namespace pv {

SettingDivider::SettingDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2, width(), 1), pv(this).border);
}

}  // namespace pv
