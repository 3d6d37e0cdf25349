/*
 * Maps a platform name to an icon and shows it as a small fixed-size widget. setPlatform() looks
 * the icon up through platformIconData and then refreshes the tooltip, geometry and paint.
 * sizeHint() collapses to zero for an unknown platform, so the widget takes no room in a layout.
 */
#include "app/ui/widgets/pv_platform_icon.h"

#include <QPainter>

#include "app/theme/pv_theme.h"

namespace pv {

PvIconCode platformIconData(const QString& platform)
{
    // The name is lowered first, so "macOS", "IOS" and "Web" match as well.
    const QString p = platform.toLower();
    if (p == QLatin1String("macos") || p == QLatin1String("ios")) return PvIcons::apple;
    if (p == QLatin1String("android")) return PvIcons::android;
    if (p == QLatin1String("windows")) return PvIcons::desktopWindowsOutlined;
    if (p == QLatin1String("linux")) return PvIcons::computerOutlined;
    if (p == QLatin1String("web")) return PvIcons::publicGlobe;
    return PvIcons::none;
}

PvPlatformIcon::PvPlatformIcon(const QString& platform, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPlatform(platform);
}

void PvPlatformIcon::setPlatform(const QString& platform)
{
    icon_ = platformIconData(platform);
    // With no icon there is also no tooltip, so an invisible zero-sized widget shows nothing on
    // hover.
    setToolTip(icon_ == PvIcons::none ? QString() : platform);
    // sizeHint() depends on icon_, so the layout must ask again whenever the platform changes.
    updateGeometry();
    update();
}

QSize PvPlatformIcon::sizeHint() const { return icon_ == PvIcons::none ? QSize(0, 0) : QSize(14, 14); }

void PvPlatformIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PvIcons::paint(p, rect(), icon_, 14, pv(this).textMuted);
}

}  // namespace pv
