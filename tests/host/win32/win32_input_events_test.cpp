#include "host/services/win32/win32_input_events.h"
#include "host/services/win32/win32_key_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace pv {
namespace {

TEST(Win32KeyTable, MapsEveryUsageOfTheTableAndNothingElse)
{
    std::map<int, int> expected;
    for (int i = 0; i < 26; ++i) expected[4 + i] = 0x41 + i;
    for (int i = 0; i < 9; ++i) expected[30 + i] = 0x31 + i;
    for (int i = 0; i < 12; ++i) expected[58 + i] = 0x70 + i;
    for (int i = 0; i < 9; ++i) expected[89 + i] = 0x61 + i;
    const std::map<int, int> singles = {
        {39, 0x30},  {40, 0x0D},  {41, 0x1B},  {42, 0x08},  {43, 0x09},  {44, 0x20},  {45, 0xBD},  {46, 0xBB},
        {47, 0xDB},  {48, 0xDD},  {49, 0xDC},  {51, 0xBA},  {52, 0xDE},  {53, 0xC0},  {54, 0xBC},  {55, 0xBE},
        {56, 0xBF},  {57, 0x14},  {70, 0x2C},  {71, 0x91},  {72, 0x13},  {73, 0x2D},  {74, 0x24},  {75, 0x21},
        {76, 0x2E},  {77, 0x23},  {78, 0x22},  {79, 0x27},  {80, 0x25},  {81, 0x28},  {82, 0x26},  {83, 0x90},
        {84, 0x6F},  {85, 0x6A},  {86, 0x6D},  {87, 0x6B},  {88, 0x0D},  {98, 0x60},  {99, 0x6E},  {101, 0x5D},
        {224, 0xA2}, {225, 0xA0}, {226, 0xA4}, {227, 0x5B}, {228, 0xA3}, {229, 0xA1}, {230, 0xA5}, {231, 0x5C},
    };
    expected.insert(singles.begin(), singles.end());
    ASSERT_EQ(expected.size(), 26u + 9 + 12 + 9 + singles.size());

    for (int usage = -2; usage < 300; ++usage) {
        const std::optional<std::uint16_t> vk = virtualKeyForUsage(usage);
        const auto it = expected.find(usage);
        if (it == expected.end())
            EXPECT_FALSE(vk) << "usage " << usage;
        else
            EXPECT_EQ(vk, it->second) << "usage " << usage;
    }
    // A full keyboard usage (page in the high bits) is not looked up by its low bits here.
    EXPECT_FALSE(virtualKeyForUsage(0x00070004));
}

TEST(Win32KeyTable, OnlyTheNavigationKeysWindowsKeysKeypadSlashAndRightModifiersAreExtended)
{
    const std::vector<int> extended = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D,
                                       0x2E, 0x5B, 0x5C, 0x5D, 0x6F, 0xA3, 0xA5};
    for (int vk = 0; vk < 256; ++vk) {
        const bool want = std::find(extended.begin(), extended.end(), vk) != extended.end();
        EXPECT_EQ(isExtendedVirtualKey(static_cast<std::uint16_t>(vk)), want) << std::hex << vk;
    }
}

TEST(Win32InputEvents, AbsoluteMoveCoversTheVirtualDesktop)
{
    // Primary 1920x1080 at (0, 0), a 1280x1024 monitor to its left.
    const ScreenRect primary{0, 0, 1920, 1080};
    const ScreenRect left{-1280, 0, 1280, 1024};
    const ScreenRect virtualScreen{-1280, 0, 3200, 1080};
    struct Case {
        ScreenRect screen;
        double fx, fy;
        LONG x, y;
    };
    const Case cases[] = {
        {primary, 0.5, 0.5, 45874, 32767},
        {primary, 1.0, 1.0, 65535, 65535},
        {primary, 0.0, 0.0, 26214, 0},
        {left, 0.0, 0.0, 0, 0},
        {left, 1.0, 1.0, 26214, 62136},
        {primary, 1.5, -0.5, 85195, -32767},  // outside the screen: not clamped
    };
    for (const Case& c : cases) {
        const INPUT in = absoluteMoveInput(c.screen, virtualScreen, c.fx, c.fy);
        EXPECT_EQ(in.type, INPUT_MOUSE);
        EXPECT_EQ(in.mi.dx, c.x) << c.fx << "," << c.fy;
        EXPECT_EQ(in.mi.dy, c.y) << c.fx << "," << c.fy;
        EXPECT_EQ(in.mi.dwFlags, 0xC001u);
    }
    // Wire values that no double arithmetic survives still give a defined event.
    const INPUT nan = absoluteMoveInput(primary, virtualScreen, std::nan(""), 1e300);
    EXPECT_EQ(nan.mi.dx, 0);
    EXPECT_EQ(nan.mi.dy, std::numeric_limits<LONG>::max());
    const INPUT empty = absoluteMoveInput(primary, ScreenRect{}, 0.5, 0.5);
    EXPECT_EQ(empty.mi.dwFlags, 0xC001u);
}

TEST(Win32InputEvents, ButtonsAndWheel)
{
    EXPECT_EQ(buttonInput(MouseButton::Left, true).mi.dwFlags, 0x0002u);
    EXPECT_EQ(buttonInput(MouseButton::Left, false).mi.dwFlags, 0x0004u);
    EXPECT_EQ(buttonInput(MouseButton::Right, true).mi.dwFlags, 0x0008u);
    EXPECT_EQ(buttonInput(MouseButton::Right, false).mi.dwFlags, 0x0010u);
    EXPECT_EQ(buttonInput(MouseButton::Middle, true).mi.dwFlags, 0x0020u);
    EXPECT_EQ(buttonInput(MouseButton::Middle, false).mi.dwFlags, 0x0040u);
    EXPECT_EQ(buttonInput(MouseButton::Left, true).mi.dx, 0);

    const std::vector<INPUT> both = wheelInputs(2, -3);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].mi.dwFlags, 0x0800u);
    EXPECT_EQ(static_cast<LONG>(both[0].mi.mouseData), -2);  // positive = down: negative wheel data
    EXPECT_EQ(both[1].mi.dwFlags, 0x1000u);
    EXPECT_EQ(static_cast<LONG>(both[1].mi.mouseData), -3);
    EXPECT_EQ(wheelInputs(0, 4).size(), 1u);
    EXPECT_EQ(wheelInputs(0, 4)[0].mi.dwFlags, 0x1000u);
    EXPECT_TRUE(wheelInputs(0, 0).empty());
}

TEST(Win32InputEvents, VirtualKeysCarryScanCodeUpAndExtendedFlags)
{
    const INPUT a = virtualKeyInput(0x41, true);
    EXPECT_EQ(a.type, INPUT_KEYBOARD);
    EXPECT_EQ(a.ki.wVk, 0x41);
    EXPECT_EQ(a.ki.wScan, MapVirtualKeyW(0x41, MAPVK_VK_TO_VSC));
    EXPECT_NE(a.ki.wScan, 0);
    EXPECT_EQ(a.ki.dwFlags, 0u);
    EXPECT_EQ(virtualKeyInput(0x41, false).ki.dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
    EXPECT_EQ(virtualKeyInput(0x25, true).ki.dwFlags, static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY));
    EXPECT_EQ(virtualKeyInput(0x25, false).ki.dwFlags, static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
    // Keypad Enter comes as Enter: no extended flag.
    EXPECT_EQ(virtualKeyInput(*virtualKeyForUsage(88), true).ki.dwFlags, 0u);
}

TEST(Win32InputEvents, TextIsOneUnicodeRecordPerUtf16CodeUnit)
{
    const std::vector<INPUT> e = textInputs("\xC3\xA9", true);  // é
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].ki.wVk, 0);
    EXPECT_EQ(e[0].ki.wScan, 0x00E9);
    EXPECT_EQ(e[0].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_UNICODE));

    const std::vector<INPUT> emoji = textInputs("\xF0\x9F\x98\x80", false);  // U+1F600
    ASSERT_EQ(emoji.size(), 2u);
    EXPECT_EQ(emoji[0].ki.wScan, 0xD83D);
    EXPECT_EQ(emoji[1].ki.wScan, 0xDE00);
    EXPECT_EQ(emoji[1].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));

    EXPECT_EQ(textInputs("ab", true).size(), 2u);
    EXPECT_TRUE(textInputs("", true).empty());
}

}  // namespace
}  // namespace pv
