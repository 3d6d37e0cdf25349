/*
 * Checks when CapturePacer says a picture is due. A screen change makes a picture due at once, but
 * no sooner than one period (1/fps) after the last picture. A still screen gets a refresh a fixed
 * time after the last picture. The driver below feeds changes, asks due, and reports each picture
 * back through captured.
 */
#include "app/services/webrtc/capture_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

// Runs a capture loop on a manual clock, 1 ms per step: the screen changes at the given times
// (ms); returns when pictures were taken (ms).
std::vector<std::int64_t> picturesTaken(double fps, const std::vector<std::int64_t>& changes, std::int64_t untilMs)
{
    CapturePacer pacer(fps);
    std::vector<std::int64_t> taken;
    std::size_t next = 0;
    // Each step runs the same order: changes first, then due, then captured. So a change at a
    // given ms can be taken in that same ms.
    for (std::int64_t ms = 0; ms <= untilMs; ++ms) {
        const std::int64_t us = ms * 1000;
        while (next < changes.size() && changes[next] == ms) {
            pacer.changed(us);
            ++next;
        }
        // captured restarts both the period and the refresh wait; without it every later step
        // would count as due.
        if (pacer.due(us)) {
            pacer.captured(us);
            taken.push_back(ms);
        }
    }
    return taken;
}

TEST(CapturePacer, TakesAPictureAtOnceAfterAChangeNoFasterThanTheCapAndRefreshesAStillScreen)
{
    struct Case {
        std::string name;
        double fps;
        std::vector<std::int64_t> changes;
        std::int64_t untilMs;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"a still screen: the first picture, then one a second", 30, {}, 2500, {0, 1000, 2000}},
        {"a change is taken right away", 30, {400}, 900, {0, 400}},
        {"a change right after a picture waits out the period", 30, {400, 410}, 900, {0, 400, 434}},
        {"many changes within a period make one picture", 30, {400, 405, 420, 430}, 900, {0, 400, 434}},
        {"continuous change runs at the cap", 60, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                                   114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
                                                   128, 129, 130, 131, 132, 133, 134, 135},
         140, {0, 100, 117, 134}},
        {"the refresh counts from the last picture", 30, {500}, 1600, {0, 500, 1500}},
    };
    for (const Case& c : cases) EXPECT_EQ(picturesTaken(c.fps, c.changes, c.untilMs), c.expected) << c.name;
}

TEST(CapturePacer, NoCapMeansEveryChangeAndTheRefreshIsNeverShorterThanAPeriod)
{
    // An fps of 0 sets no period, so a change one microsecond after a picture is due at once.
    CapturePacer uncapped(0);
    uncapped.captured(1000);
    uncapped.changed(1001);
    EXPECT_TRUE(uncapped.due(1001));

    // At 0.5 fps the period is 2 s. That outweighs the 1 s refresh, so 1 s after the picture
    // nothing is due yet.
    CapturePacer slow(0.5, 1'000'000);  // one picture every two seconds at most
    slow.captured(0);
    EXPECT_FALSE(slow.due(1'000'000));
    EXPECT_TRUE(slow.due(2'000'000));
}

}  // namespace
}  // namespace pv
