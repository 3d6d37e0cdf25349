/*
 * Checks that a platform name maps to its icon in any letter case, with empty or unknown names
 * mapping to none, and that the icon widget for an unknown platform asks for no space and has no
 * tooltip, while a known one is 14×14 and uses its name as the tooltip.
 */
#include <gtest/gtest.h>

#include "app/ui/widgets/pv_platform_icon.h"

namespace pv {
namespace {

TEST(PlatformIconData, ByLowerCasePlatformName)
{
    const std::pair<const char*, PvIconCode> cases[] = {
        {"macos", PvIcons::apple},      {"iOS", PvIcons::apple},
        {"android", PvIcons::android},  {"Windows", PvIcons::desktopWindowsOutlined},
        {"linux", PvIcons::computerOutlined}, {"WEB", PvIcons::publicGlobe},
        {"", PvIcons::none},            {"haiku", PvIcons::none},
    };
    // Streaming the platform into the failure message makes a failing case name itself.
    for (const auto& [platform, icon] : cases) EXPECT_EQ(platformIconData(platform), icon) << platform;
}

TEST(PvPlatformIcon, TakesNoRoomForAnUnknownPlatformAndNamesAKnownOne)
{
    PvPlatformIcon unknown("plan9");
    // An empty size hint lets a layout give an icon-less platform no room at all.
    EXPECT_TRUE(unknown.sizeHint().isEmpty());
    EXPECT_TRUE(unknown.toolTip().isEmpty());
    PvPlatformIcon windows("windows");
    EXPECT_EQ(windows.sizeHint(), QSize(14, 14));
    EXPECT_EQ(windows.toolTip(), "windows");
}

}  // namespace
}  // namespace pv
