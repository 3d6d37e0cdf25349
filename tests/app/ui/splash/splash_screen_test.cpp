/*
 * Checks when the splash screen hands over to the app, and what its painter draws at given
 * progress values. The fixture builds a SplashScreen on a manual clock with a callback that counts
 * handovers and records when they happen relative to start. Each test moves time by hand and then
 * reads both values. The rules traced are a 900 ms minimum, a 4 s maximum, and an immediate
 * handover when readiness comes after the minimum.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "app/engine/manual_clock.h"
#include "app/theme/pv_motion.h"
#include "app/ui/splash/pv_splash_painter.h"
#include "app/ui/splash/splash_screen.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

struct SplashFixture : ::testing::Test {
    ManualClock clock;
    QWidget root;
    int done = 0;
    // Stays at -1 until the first handover, so an unset value never matches a real time.
    std::chrono::milliseconds doneAt{-1};
    // Reset in a test that builds a second splash, so that splash's handover is timed from its own
    // start.
    DateTime start = clock.now();
    std::unique_ptr<SplashScreen> make(bool ready)
    {
        return std::make_unique<SplashScreen>(clock, ready, [this] {
            ++done;
            doneAt = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
        }, &root);
    }
};

// Ready at 100 ms, then toggled off and on, still gives exactly one handover at 900 ms and leaves
// no timer running.
TEST_F(SplashFixture, ReadyEarlyHandsOverAtTheMinimumOnce)
{
    auto splash = make(false);
    clock.advance(100ms);
    splash->setReady(true);
    splash->setReady(false);
    splash->setReady(true);
    clock.advance(5s);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(doneAt, 900ms);
    EXPECT_EQ(clock.activeTimers(), 0);
}

// Never ready: nothing at 3999 ms, the handover at exactly 4000 ms, and a later ready does not
// call it again.
TEST_F(SplashFixture, NeverReadyHandsOverAtTheMaximum)
{
    auto splash = make(false);
    clock.advance(3999ms);
    EXPECT_EQ(done, 0);
    clock.advance(1ms);
    EXPECT_EQ(done, 1);
    splash->setReady(true);
    clock.advance(5s);
    EXPECT_EQ(done, 1);
}

TEST_F(SplashFixture, ReadyLateHandsOverAtOnceAndReadyAtStartWaitsForTheMinimum)
{
    auto late = make(false);
    clock.advance(2s);
    late->setReady(true);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(doneAt, 2000ms);

    // The first splash stays alive but has already handed over, so it adds nothing to the new
    // count.
    done = 0;
    start = clock.now();
    auto early = make(true);
    clock.advance(899ms);
    EXPECT_EQ(done, 0);
    clock.advance(1ms);
    EXPECT_EQ(done, 1);
}

// Destroying the splash before time passes cancels its pending handover, even though it was ready
// from the start.
TEST_F(SplashFixture, ASplashThatLeftCallsNothing)
{
    auto splash = make(true);
    splash.reset();
    clock.advance(5s);
    EXPECT_EQ(done, 0);
}

TEST_F(SplashFixture, ReducedMotionShowsTheFinalFrameFirst)
{
    // With reduced motion, the splash starts at full progress. The painter's values match the
    // finished animation: full scale, bar 32, bowl clip 46, pointer done, wordmark at rest.
    PvMotion::setReduced(&root, true);
    auto splash = make(false);
    EXPECT_EQ(splash->progress(), 1.0);
    const PvSplashPainter::Frame f = PvSplashPainter(0.0, true, false).frame();
    EXPECT_EQ(f.mark.backgroundScale, 1.0);
    EXPECT_EQ(f.mark.barHeight, 32.0);
    EXPECT_EQ(f.mark.bowlClip, 46.0);
    EXPECT_EQ(f.mark.pointerProgress, 1.0);
    EXPECT_EQ(f.wordmarkOpacity, 1.0);
    EXPECT_EQ(f.wordmarkDrop, 0.0);
}

// Traces the timeline. At 0 the background is at scale 0.6 and invisible, and by 0.3 it is in
// place with the bar not yet started. At 0.45 the bar is growing, the bowl is past 26 and the
// pointer has not begun. By 0.95 the wordmark is fully opaque.
TEST(PvSplashPainter, EachPartMovesInItsOwnSegment)
{
    const auto f0 = PvSplashPainter::frame(0);
    EXPECT_EQ(f0.mark.backgroundScale, 0.6);
    EXPECT_EQ(f0.mark.backgroundOpacity, 0.0);
    EXPECT_EQ(f0.wordmarkDrop, 10.0);
    const auto f3 = PvSplashPainter::frame(0.3);
    EXPECT_EQ(f3.mark.backgroundOpacity, 1.0);
    EXPECT_EQ(f3.mark.barHeight, 0.0);
    const auto f45 = PvSplashPainter::frame(0.45);
    EXPECT_GT(f45.mark.barHeight, 0.0);
    EXPECT_LT(f45.mark.barHeight, 32.0);
    EXPECT_GT(f45.mark.bowlClip, 26.0);
    EXPECT_EQ(f45.mark.pointerProgress, 0.0);
    // The pointer's back ease-out overshoots before settling.
    EXPECT_GT(PvSplashPainter::frame(0.8).mark.pointerProgress, 1.0);
    EXPECT_EQ(PvSplashPainter::frame(0.95).wordmarkOpacity, 1.0);
}

}  // namespace
}  // namespace pv
