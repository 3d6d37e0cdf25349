// Monitors, screenshots and the privacy screen on the real desktop.
#include "host/services/win32/win32_backends.h"
#include "host/services/win32/win32_monitors.h"
#include "host/services/win32/window_privacy_screen.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using test::Picture;
using test::TestWindow;

constexpr COLORREF painted = RGB(12, 200, 34);

ScreenRect windowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class Win32ScreenTest : public ::testing::Test {
protected:
    std::optional<Picture> capture(const ScreenRect& rect)
    {
        const std::optional<Bytes> png = screens->capturePng(rect);
        if (!png) return std::nullopt;
        return test::decodePng(*png);
    }

    std::unique_ptr<ScreenBackend> screens = createWin32ScreenBackend();
};

TEST_F(Win32ScreenTest, MonitorsComeInEnumerationOrderWithTheirRectangles)
{
    const std::vector<ScreenRect> monitors = screens->monitors();
    ASSERT_FALSE(monitors.empty());
    // The primary monitor sits at (0, 0) and matches the system metrics.
    const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                      [](const ScreenRect& m) { return m.left == 0 && m.top == 0; });
    ASSERT_NE(primary, monitors.end());
    EXPECT_EQ(*primary, screens->wholeScreen());
    // Their bounding box is the virtual screen.
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const ScreenRect& m : monitors) {
        left = std::min(left, m.left);
        top = std::min(top, m.top);
        right = std::max(right, m.left + m.width);
        bottom = std::max(bottom, m.top + m.height);
    }
    EXPECT_EQ(virtualScreenRect(), (ScreenRect{left, top, right - left, bottom - top}));
    EXPECT_TRUE(screens->canCapture());
}

// The private X server of the Windows suite has two monitors: 1920x1080 (primary) and 1280x1024
// to its left.
TEST_F(Win32ScreenTest, TwoMonitorDesktop)
{
    const std::vector<ScreenRect> monitors = screens->monitors();
    if (monitors.size() < 2) GTEST_SKIP() << "one monitor on this desktop";
    EXPECT_EQ(monitors[0], (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(monitors[1], (ScreenRect{-1280, 0, 1280, 1024}));
    EXPECT_EQ(virtualScreenRect(), (ScreenRect{-1280, 0, 3200, 1080}));
}

TEST_F(Win32ScreenTest, ScreenshotOfEachMonitorHoldsItsPaintedPixels)
{
    for (const ScreenRect& m : screens->monitors()) {
        const ScreenRect where{m.left + 200, m.top + 150, 300, 200};
        TestWindow window(where, painted);
        const std::optional<Picture> picture = capture(m);
        ASSERT_TRUE(picture) << "monitor at " << m.left;
        EXPECT_EQ(picture->width, m.width);
        EXPECT_EQ(picture->height, m.height);
        // Inside the window, at its corners and middle (picture coordinates are monitor-relative).
        EXPECT_EQ(picture->at(200, 150), painted);
        EXPECT_EQ(picture->at(499, 349), painted);
        EXPECT_EQ(picture->at(350, 250), painted);
        // Just outside it: the desktop.
        EXPECT_NE(picture->at(199, 150), painted);
        EXPECT_NE(picture->at(500, 349), painted);
    }
}

TEST_F(Win32ScreenTest, ScreenshotOfAPartOfTheDesktopAndOfNothing)
{
    TestWindow window({300, 200, 100, 100}, painted);
    const std::optional<Picture> part = capture({250, 150, 200, 100});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width, 200);
    EXPECT_EQ(part->height, 100);
    EXPECT_EQ(part->at(50, 50), painted);
    EXPECT_NE(part->at(49, 50), painted);
    EXPECT_FALSE(screens->capturePng({0, 0, 0, 100}));
}

class Win32PrivacyScreenTest : public Win32ScreenTest {
protected:
    WindowPrivacyScreen privacy;
};

TEST_F(Win32PrivacyScreenTest, OneBlackTopmostToolWindowPerMonitor)
{
    const std::vector<ScreenRect> monitors = enumerateMonitors();
    test::LogCapture log;
    privacy.setOn(true);
    EXPECT_TRUE(privacy.isOn());
    const std::vector<HWND> windows = privacy.windowsForTests();
    ASSERT_EQ(windows.size(), monitors.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        HWND w = windows[i];
        EXPECT_EQ(windowRect(w), monitors[i]);
        EXPECT_TRUE(IsWindowVisible(w));
        wchar_t text[64] = {};
        GetClassNameW(w, text, 64);
        EXPECT_STREQ(text, L"PeraviewPrivacy");
        GetWindowTextW(w, text, 64);
        EXPECT_STREQ(text, L"Peraview");
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_APPWINDOW),
                  static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
        EXPECT_TRUE(GetWindowLongPtrW(w, GWL_STYLE) & WS_POPUP);
        EXPECT_FALSE(GetWindowLongPtrW(w, GWL_STYLE) & (WS_CAPTION | WS_BORDER));
        DWORD affinity = 0;
        if (!test::runningUnderWine()) {
            ASSERT_TRUE(GetWindowDisplayAffinity(w, &affinity));
            EXPECT_EQ(affinity, 0x11u);
        }
    }
    // Wine cannot exclude windows from capture: the failure is logged, the windows still show.
    EXPECT_EQ(log.contains("privacy screen capture exclusion failed: SetWindowDisplayAffinity error"),
              test::runningUnderWine());

    privacy.setOn(false);
    EXPECT_FALSE(privacy.isOn());
    EXPECT_TRUE(privacy.windowsForTests().empty());
    for (HWND w : windows) EXPECT_FALSE(IsWindow(w));
}

TEST_F(Win32PrivacyScreenTest, PaintsTheMessageWhiteOnBlackAndStaysOutOfCaptures)
{
    const ScreenRect primary = screens->wholeScreen();
    TestWindow underneath({primary.left + 100, primary.top + 100, 200, 100}, painted);
    privacy.setOn(true);
    test::pumpMessages(std::chrono::milliseconds(200));

    // The window's own pixels, whatever a capture of the screen would show.
    HWND w = privacy.windowsForTests().at(0);
    HDC dc = GetDC(w);
    const COLORREF corner = GetPixel(dc, 5, 5);
    int white = 0;
    for (int x = primary.width / 2 - 150; x < primary.width / 2 + 150; ++x)
        for (int y = primary.height / 2 - 10; y < primary.height / 2 + 10; ++y)
            if (GetPixel(dc, x, y) == RGB(255, 255, 255)) ++white;
    ReleaseDC(w, dc);
    EXPECT_EQ(corner, RGB(0, 0, 0));
    EXPECT_GT(white, 20) << "the message is drawn in white in the middle";

    const std::optional<Picture> picture = capture(primary);
    ASSERT_TRUE(picture);
    if (test::runningUnderWine()) {
        // No exclusion under Wine: the capture shows the black window over everything.
        EXPECT_EQ(picture->at(150, 150), RGB(0, 0, 0));
    } else {
        EXPECT_EQ(picture->at(150, 150), painted);
    }
}

TEST_F(Win32PrivacyScreenTest, TurningOnTwiceKeepsOneWindowPerMonitorAndOffWhenOffIsHarmless)
{
    privacy.setOn(false);
    EXPECT_FALSE(privacy.isOn());
    privacy.setOn(true);
    const std::vector<HWND> first = privacy.windowsForTests();
    privacy.setOn(true);
    EXPECT_EQ(privacy.windowsForTests().size(), enumerateMonitors().size());
    for (HWND w : first) EXPECT_FALSE(IsWindow(w));
    {
        WindowPrivacyScreen second;
        second.setOn(true);  // the class registered once serves every instance
        EXPECT_EQ(second.windowsForTests().size(), enumerateMonitors().size());
    }
}

}  // namespace
}  // namespace pv
