// Injected input read back from the desktop: the pointer position and the messages a focused
// window of this test receives.
#include "host/services/win32/win32_backends.h"
#include "host/services/win32/win32_monitors.h"
#include "win32_test_support.h"

#include <windowsx.h>

#include <gtest/gtest.h>

namespace pv {
namespace {

using test::TestWindow;

POINT cursor()
{
    POINT p{};
    GetCursorPos(&p);
    return p;
}

class Win32InputTest : public ::testing::Test {
protected:
    std::unique_ptr<InputBackend> input = createWin32InputBackend();
};

TEST_F(Win32InputTest, MovesLandOnTheGivenMonitor)
{
    const std::vector<ScreenRect> monitors = enumerateMonitors();
    ASSERT_FALSE(monitors.empty());
    for (const ScreenRect& m : monitors) {
        struct Case {
            double fx, fy;
            int x, y;
        };
        const Case cases[] = {
            {0.5, 0.5, m.left + m.width / 2, m.top + m.height / 2},
            {0.0, 0.0, m.left, m.top},
            {0.25, 0.75, m.left + m.width / 4, m.top + m.height * 3 / 4},
        };
        for (const Case& c : cases) {
            input->moveTo(m, c.fx, c.fy);
            test::pumpMessages(std::chrono::milliseconds(10));
            const POINT p = cursor();
            // The absolute scale (0-65535 over the virtual desktop) rounds to within a pixel.
            EXPECT_NEAR(p.x, c.x, 1) << "monitor at " << m.left << "," << m.top << " fraction " << c.fx;
            EXPECT_NEAR(p.y, c.y, 1) << "monitor at " << m.left << "," << m.top << " fraction " << c.fy;
        }
    }
}

TEST_F(Win32InputTest, ButtonsAndWheelArriveInTheWindowUnderThePointer)
{
    TestWindow window({100, 100, 400, 300}, RGB(40, 40, 160));
    input->moveTo(ScreenRect{100, 100, 400, 300}, 0.5, 0.5);
    struct Case {
        MouseButton button;
        UINT downMessage;
        UINT upMessage;
    };
    for (const Case c : {Case{MouseButton::Left, WM_LBUTTONDOWN, WM_LBUTTONUP},
                         Case{MouseButton::Right, WM_RBUTTONDOWN, WM_RBUTTONUP},
                         Case{MouseButton::Middle, WM_MBUTTONDOWN, WM_MBUTTONUP}}) {
        window.clear();
        input->button(c.button, true);
        ASSERT_TRUE(window.waitFor(c.downMessage)) << c.downMessage;
        input->button(c.button, false);
        ASSERT_TRUE(window.waitFor(c.upMessage)) << c.upMessage;
        const auto down = window.messagesOf(c.downMessage);
        EXPECT_EQ(down.size(), 1u);
        // Client coordinates of the window's middle.
        EXPECT_NEAR(GET_X_LPARAM(down[0].lParam), 200, 1);
        EXPECT_NEAR(GET_Y_LPARAM(down[0].lParam), 150, 1);
    }

    window.clear();
    input->scroll(1, 0);
    ASSERT_TRUE(window.waitFor(WM_MOUSEWHEEL));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(window.messagesOf(WM_MOUSEWHEEL)[0].wParam), -1);  // down
    EXPECT_TRUE(window.messagesOf(WM_MOUSEHWHEEL).empty());

    window.clear();
    input->scroll(-120, 2);
    ASSERT_TRUE(window.waitFor(WM_MOUSEHWHEEL));
    ASSERT_EQ(window.messagesOf(WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(window.messagesOf(WM_MOUSEWHEEL)[0].wParam), 120);  // one notch up
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(window.messagesOf(WM_MOUSEHWHEEL)[0].wParam), 2);
}

// bits 16-23 of a key message: the scan code; bit 24: the extended flag.
int scanCode(LPARAM l)
{
    return static_cast<int>((l >> 16) & 0xFF);
}
bool extended(LPARAM l)
{
    return ((l >> 24) & 1) != 0;
}

TEST_F(Win32InputTest, KeysArriveAsKeyMessagesWithScanCodeAndExtendedFlag)
{
    TestWindow window({100, 100, 400, 300}, RGB(40, 40, 160));
    struct Case {
        std::int32_t usage;
        WPARAM vk;
        bool extended;
        wchar_t character;  // 0: none
    };
    const Case cases[] = {
        {4, 'A', false, L'a'},          // letter
        {39, '0', false, L'0'},         // digit
        {80, VK_LEFT, true, 0},         // arrow: extended
        {76, VK_DELETE, true, 0},       // Delete: extended
        {88, VK_RETURN, false, L'\r'},  // keypad Enter as Enter
        {62, VK_F5, false, 0},
    };
    for (const Case& c : cases) {
        window.clear();
        ASSERT_TRUE(input->key(c.usage, true));
        ASSERT_TRUE(window.waitFor(WM_KEYDOWN)) << c.usage;
        ASSERT_TRUE(input->key(c.usage, false));
        ASSERT_TRUE(window.waitFor(WM_KEYUP)) << c.usage;
        const auto down = window.messagesOf(WM_KEYDOWN);
        ASSERT_EQ(down.size(), 1u) << c.usage;
        EXPECT_EQ(down[0].wParam, c.vk) << c.usage;
        EXPECT_EQ(scanCode(down[0].lParam), static_cast<int>(MapVirtualKeyW(static_cast<UINT>(c.vk), MAPVK_VK_TO_VSC)))
            << c.usage;
        EXPECT_EQ(extended(down[0].lParam), c.extended) << c.usage;
        EXPECT_EQ(extended(window.messagesOf(WM_KEYUP)[0].lParam), c.extended) << c.usage;
        const auto chars = window.messagesOf(WM_CHAR);
        if (c.character) {
            ASSERT_EQ(chars.size(), 1u) << c.usage;
            EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.character)) << c.usage;
        } else {
            EXPECT_TRUE(chars.empty()) << c.usage;
        }
    }
    // A usage without a key sends nothing and says so.
    window.clear();
    EXPECT_FALSE(input->key(50, true));
    test::pumpMessages(std::chrono::milliseconds(50));
    EXPECT_TRUE(window.messages().empty());
}

TEST_F(Win32InputTest, ModifierKeysChangeTheCharacter)
{
    TestWindow window({100, 100, 400, 300}, RGB(40, 40, 160));
    input->key(225, true);  // left Shift
    input->key(4, true);
    input->key(4, false);
    input->key(225, false);
    ASSERT_TRUE(window.waitFor(WM_CHAR));
    EXPECT_EQ(window.messagesOf(WM_CHAR)[0].wParam, static_cast<WPARAM>(L'A'));
    EXPECT_EQ(window.messagesOf(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_SHIFT));
}

TEST_F(Win32InputTest, TextArrivesAsCharactersIncludingSurrogatePairs)
{
    TestWindow window({100, 100, 400, 300}, RGB(40, 40, 160));
    input->typeText("\xC3\xA9z\xF0\x9F\x98\x80", true);  // é z U+1F600
    ASSERT_TRUE(window.waitFor(WM_CHAR, 4));
    const auto chars = window.messagesOf(WM_CHAR);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, 0x00E9u);
    EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>(L'z'));
    EXPECT_EQ(chars[2].wParam, 0xD83Du);
    EXPECT_EQ(chars[3].wParam, 0xDE00u);

    // The release of a text key types nothing.
    window.clear();
    input->typeText("\xC3\xA9", false);
    test::pumpMessages(std::chrono::milliseconds(100));
    EXPECT_TRUE(window.messagesOf(WM_CHAR).empty());
}

}  // namespace
}  // namespace pv
