/*
 * Drives the compact host-window mode against a fake window that records each call as a string and
 * tracks its visible, maximised, topmost and active state. The tests check the exact call
 * sequences of enter and exit. They also check that a repeated enter, or an exit without enter,
 * does nothing, and that exit puts hidden and maximised windows back.
 */
#include <gtest/gtest.h>

#include "app/services/desktop/host_window_mode.h"
#include "tests/support/engine/fake_window_facility.h"

namespace pv {
namespace {

TEST(HostWindowMode, EntersAsACompactTopmostStripWithoutTakingTheFocus)
{
    FakeWindowFacility w;
    w.visible = true;
    HostWindowMode mode(w);
    mode.enter();
    EXPECT_TRUE(mode.isActive());
    // The strip is 400x76 in the bottom-right corner, shown inactive so it does not take focus.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"titlebar-off", "min 400x76", "size 400x76", "align-bottom-right",
                                                 "topmost-on", "show-inactive"}));
    w.calls.clear();
    mode.enter();  // a second enter does nothing
    EXPECT_TRUE(w.calls.empty());
    mode.exit();
    EXPECT_FALSE(mode.isActive());
    // Exit runs in reverse: topmost off first, then the title bar, the normal 960x620 minimum and
    // the window's earlier bounds.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"topmost-off", "titlebar-on", "min 960x620", "bounds 100,100 1040x700"}));
}

TEST(HostWindowMode, AHiddenOrMaximisedWindowComesBackAsItWas)
{
    FakeWindowFacility hidden;
    HostWindowMode a(hidden);
    a.enter();
    EXPECT_TRUE(hidden.visible);
    EXPECT_TRUE(hidden.topmost);
    EXPECT_FALSE(hidden.active);
    a.exit();
    EXPECT_FALSE(hidden.visible);

    FakeWindowFacility maximised;
    maximised.visible = true;
    maximised.maximized = true;
    HostWindowMode b(maximised);
    b.enter();
    EXPECT_FALSE(maximised.maximized);
    b.exit();
    EXPECT_TRUE(maximised.maximized);
    EXPECT_EQ(maximised.rect, QRect(100, 100, 1040, 700));
}

TEST(HostWindowMode, ExitBeforeEnterDoesNothing)
{
    FakeWindowFacility w;
    HostWindowMode mode(w);
    mode.exit();
    EXPECT_TRUE(w.calls.empty());
}

}  // namespace
}  // namespace pv
