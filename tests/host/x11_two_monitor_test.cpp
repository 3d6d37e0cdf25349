// The input channel against a private Xvfb of 3840x1080 split into two XRandR monitors side by side.
#include "tests/host/x11_service_fixture.h"

namespace pv::test {
namespace {

TEST_F(X11ServiceTest, BothMonitorsAreListedInOrder)
{
    // Builds the entry expected for one monitor of the 3840x1080 server: each half is 1920x1080,
    // named by its position.
    const auto screen = [](std::int32_t index, const char* name, bool primary) {
        return MethodValue::map({{"index", index},
                                 {"name", name},
                                 {"width", std::int32_t{1920}},
                                 {"height", std::int32_t{1080}},
                                 {"primary", primary}});
    };
    // The order of the list and the single primary flag are part of the expectation, not just the
    // set of monitors.
    EXPECT_EQ(call("listScreens").value(),
              MethodValue::list({screen(0, "Ecran 1", true), screen(1, "Ecran 2", false)}));
}

TEST_F(X11ServiceTest, PointerFractionsReferToTheSelectedMonitor)
{
    // A selected monitor index, the fractions sent to mouseMove and the root position expected
    // afterwards.
    struct Case {
        std::int32_t screen;
        double x, y;
        std::pair<int, int> at;
    };
    // The expected points match origin plus fraction times (size − 1), truncated: monitor 1 at x
    // 0.5 gives 1920 + 959.5 = 2879.5, so 2879.
    for (const Case& c : std::vector<Case>{{0, 1, 1, {1919, 1079}},
                                           {1, 0, 0, {1920, 0}},
                                           {1, 0.5, 0.5, {2879, 539}},
                                           {1, 1, 1, {3839, 1079}},
                                           {1, -0.5, 0.5, {960, 539}},  // not clamped to the monitor
                                           {5, 0.5, 0.5, {959, 539}}})  // out of range: the first
    {
        select(c.screen);
        move(c.x, c.y);
        EXPECT_EQ(probe.pointer(), c.at) << c.screen << " " << c.x << "," << c.y;
    }
    // Selecting index 5 left the service on monitor 0, the same fallback used for the pointer.
    EXPECT_EQ(service.selectedScreenForTests(), 0);
}

TEST_F(X11ServiceTest, ScreenshotIsTheSelectedMonitorOnly)
{
    // Each half gets its own colour, so a screenshot of the wrong monitor, or one spanning both,
    // shows the wrong pixel in a corner.
    probe.fill(0, 0, 1920, 1080, 0xcc0000);
    probe.fill(1920, 0, 1920, 1080, 0x0000cc);
    for (const auto& [index, colour] : std::vector<std::pair<std::int32_t, QRgb>>{{1, 0x0000cc}, {0, 0xcc0000}}) {
        select(index);
        const QImage image = screenshot();
        EXPECT_EQ(image.size(), QSize(1920, 1080)) << index;
        // Alpha is masked off because QImage::pixel returns ARGB; both opposite corners are
        // checked so a shifted capture is caught.
        EXPECT_EQ(image.pixel(0, 0) & 0xffffff, colour) << index;
        EXPECT_EQ(image.pixel(1919, 1079) & 0xffffff, colour) << index;
    }
}

}  // namespace
}  // namespace pv::test
