// The touch interpreter on synthetic finger events, a manual clock and a recording input sink.
#include <gtest/gtest.h>

#include <sstream>

#include "app/engine/manual_clock.h"
#include "app/services/native/input_injector.h"
#include "app/ui/session/remote_input.h"
#include "app/ui/session/touch_gestures.h"
#include "app/ui/session/view_geometry.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// What reached the host: "move x,y", "down left", "up right", "wheel dx,dy" (rounded to 4 places).
class Sink final : public RemoteInputSink {
public:
    // Positions are recorded in picture units through xy, so with the default layout 250 px across
    // a 1000 px view reads as 0.25.
    void mouseMove(double x, double y) override { calls.push_back("move " + xy(x, y)); }
    // Only the button and its direction are kept; the position arguments are ignored, so where a
    // press landed is checked through the "move" entry before it.
    void mouseButton(MouseButton b, bool down, double, double) override
    {
        calls.push_back(std::string(down ? "down " : "up ") + (b == MouseButton::right ? "right" : "left"));
    }
    void wheel(double, double, double dx, double dy) override { calls.push_back("wheel " + xy(dx, dy)); }
    // Key events are not recorded, so no test here can observe them.
    void key(std::int64_t, std::optional<std::string>, std::vector<std::string>, bool) override {}
    static std::string xy(double x, double y)
    {
        std::ostringstream s;
        // Rounding to four places keeps expectations like "move 0.1,0.2" stable against floating
        // error; for example 0.123456 becomes round(1234.56) / 10000 = 0.1235.
        s << std::round(x * 10000) / 10000 << "," << std::round(y * 10000) / 10000;
        return s.str();
    }
    std::vector<std::string> calls;
};

// A 1000 × 500 view showing a 1000 × 500 picture (no letterbox) unless a test lays it out again.
class Touch : public ::testing::Test {
protected:
    Touch()
    {
        // With view and picture the same size, a view pixel maps to picture units by dividing by
        // 1000 across and 500 down, so (250,125) becomes 0.25,0.25.
        geometry.layout({1000, 500}, 1000, 500);
    }
    // Moves time on (also flushing the input's 16 ms throttle) and returns what was sent since.
    std::vector<std::string> sent(Ms wait = 40ms)
    {
        // The clock and the test's own now move together, so the timestamps passed to g and the
        // time the input throttle sees stay in step.
        clock.advance(wait);
        now += wait;
        // exchange empties the recorded calls, so each sent() returns only what arrived since the
        // previous one.
        return std::exchange(sink.calls, {});
    }
    // Every event is stamped with the fixture's now, which only moves through later() and sent().
    void down(int id, QPointF p) { g.down(id, p, now); }
    void move(int id, QPointF p) { g.move(id, p, now); }
    void up(int id, QPointF p) { g.up(id, p, now); }
    void later(Ms d)
    {
        clock.advance(d);
        now += d;
    }

    ManualClock clock;
    Sink sink;
    // input and g refer to members declared above them; members are built in declaration order, so
    // moving these lines higher would hand them objects that are not yet built.
    RemoteInput input{sink, clock};
    ViewGeometry geometry;
    int viewChanges = 0;
    // The callback counts view changes made by the gestures; the pinch test checks that some
    // happened.
    TouchGestures g{input, geometry, clock, [this] { ++viewChanges; }};
    Ms now{1000};
};

TEST_F(Touch, TrackpadTapClicksAtTheCursorAndTapThenMoveDrags)
{
    down(1, {100, 100});
    later(100ms);
    up(1, {103, 102});  // under the slop: a tap, and the cursor stays
    // A trackpad tap presses and releases left with no move entry, because the click lands where
    // the cursor already is.
    EXPECT_EQ(sent(), (std::vector<std::string>{"down left", "up left"}));
    // The cursor starts centred in picture units, and the 3 px wobble of the tap left it there.
    EXPECT_EQ(g.cursor(), QPointF(0.5, 0.5));

    // Within 320 ms and 48 px of the tap: the next touch that moves drags until it lifts.
    down(1, {110, 100});
    // The 15 px move passes the slop, and because the touch began soon after a nearby tap, it
    // presses the left button as well as moving.
    move(1, {125, 100});
    const auto drag = sent();
    // Two entries arrive in the 40 ms window; only the first, the press, is pinned down.
    ASSERT_EQ(drag.size(), 2u);
    EXPECT_EQ(drag[0], "down left");
    EXPECT_EQ(g.state(), TouchGestures::Gesture::trackpadDrag);
    up(1, {125, 100});
    // Lifting ends the drag with a release as the last entry, and the state goes back to idle.
    EXPECT_EQ(sent().back(), "up left");
    EXPECT_EQ(g.state(), TouchGestures::Gesture::idle);
}

TEST_F(Touch, TrackpadMovesAreRelativeWithGainAndScale)
{
    struct Case {
        double step;
        double scale;
        double expectedDx;  // in normalised units
    };
    // Expected dx is step × gain × 1.25 / scale / 1000. A 5 px step keeps gain 1 and a 20 px step
    // gets 1.8, so at scale 2 a 20 px step gives 20 × 1.8 × 1.25 / 2 / 1000 = 0.0225.
    const Case cases[] = {
        {5, 1, 5 * 1.25 / 1000},
        {20, 1, 20 * 1.8 * 1.25 / 1000},
        {5, 2, 5 * 1.25 / 2 / 1000},
        {20, 2, 20 * 1.8 * 1.25 / 2 / 1000},
    };
    for (const Case& c : cases) {
        // Each case lays the view out again and puts the cursor back at the centre, so every case
        // starts from the same place; scale 1 skips the zoom.
        geometry.layout({1000, 500}, 1000, 500);
        if (c.scale != 1) geometry.zoomTo(geometry.toScene({500, 250}), {500, 250}, c.scale);
        g.setCursor({0.5, 0.5});
        down(1, {300, 250});
        move(1, {312, 250});  // past the slop: moving, the whole 12 px count (gain 1)
        const double afterStart = g.cursor().x();
        // At scale 1 the cursor moves from 0.5 to 0.5 + 12 × 1.25 / 1000 = 0.515.
        EXPECT_NEAR(afterStart, 0.5 + 12 * 1.25 / c.scale / 1000, 1e-9);
        move(1, {312 + c.step, 250});
        EXPECT_NEAR(g.cursor().x() - afterStart, c.expectedDx, 1e-9) << c.step << " at scale " << c.scale;
        up(1, {312 + c.step, 250});
        // Clears this case's output and moves time on before the next case.
        sent();
    }
}

TEST_F(Touch, ATouchThatStaysWithinTheSlopNeverMovesTheCursor)
{
    down(1, {300, 250});
    // A 6 by 4 px wobble (about 7.2 px) stays under the slop, so the touch never turns into a
    // move.
    move(1, {306, 254});
    later(700ms);
    up(1, {306, 254});  // too long for a tap, too short for a move
    // Neither a click nor a cursor move reached the host.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(g.cursor(), QPointF(0.5, 0.5));
}

TEST_F(Touch, TrackpadTwoFingerTapRightClicksOnceForTheWholeSequence)
{
    down(1, {300, 250});
    down(2, {360, 250});
    later(200ms);
    // Lifting the second finger after 200 ms makes a two-finger tap; the later move and lift of
    // the first finger add nothing, so one right click is recorded.
    up(2, {360, 250});
    move(1, {400, 300});
    up(1, {400, 300});
    EXPECT_EQ(sent(), (std::vector<std::string>{"down right", "up right"}));
}

TEST_F(Touch, DirectHoldRightClicksUnderTheFingerButNotOnTheLetterbox)
{
    g.setMode(PointerMode::direct);
    down(1, {250, 125});
    later(500ms);
    // After a 500 ms hold the pointer goes to the finger, (250,125) in a 1000 × 500 view being
    // 0.25,0.25, and right-clicks there while the finger is still down.
    EXPECT_EQ(sent(), (std::vector<std::string>{"move 0.25,0.25", "down right", "up right"}));
    up(1, {250, 125});
    // Lifting after the hold sends nothing more.
    EXPECT_TRUE(sent().empty());

    geometry.layout({1000, 1000}, 1000, 500);  // bars above and below the picture
    // y 100 falls in the bar above the picture, so the hold sends nothing.
    down(1, {500, 100});
    later(500ms);
    up(1, {500, 100});
    EXPECT_TRUE(sent().empty());
}

TEST_F(Touch, DirectQuickSwipeDragsFromTheTouchPointToTheLiftPoint)
{
    g.setMode(PointerMode::direct);
    down(1, {100, 100});
    later(50ms);
    move(1, {300, 100});
    later(50ms);
    up(1, {500, 100});
    // A swipe finished within 100 ms presses at the start point and releases at the lift point:
    // (100,100) gives 0.1,0.2 and (500,100) gives 0.5,0.2; the point at 300 px is never sent.
    EXPECT_EQ(sent(), (std::vector<std::string>{"move 0.1,0.2", "down left", "move 0.5,0.2", "up left"}));
}

TEST_F(Touch, DirectSlowDragPressesAtTheFirstTouchPoint)
{
    g.setMode(PointerMode::direct);
    down(1, {100, 100});
    // Waiting 200 ms before the first move makes this a slow drag rather than the quick swipe
    // above.
    later(200ms);
    move(1, {200, 100});
    EXPECT_EQ(g.state(), TouchGestures::Gesture::directDrag);
    move(1, {300, 100});
    up(1, {300, 100});
    const auto calls = sent();
    // Only the first two entries and the last are pinned; how many throttled moves come between
    // them is not.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "move 0.1,0.2");
    EXPECT_EQ(calls[1], "down left");
    EXPECT_EQ(calls.back(), "up left");
}

TEST_F(Touch, PinchZoomsAroundTheFingersWithinOneToFour)
{
    down(1, {400, 250});
    down(2, {600, 250});
    // The picture point under the fingers' midpoint is kept to check that zooming holds it in
    // place.
    const QPointF scene = geometry.toScene({500, 250});
    move(2, {700, 250});
    move(1, {300, 250});  // spread 200 → 400
    EXPECT_EQ(g.state(), TouchGestures::Gesture::pinch);
    // Doubling the finger spread from 200 to 400 px doubles the scale from 1 to 2.
    EXPECT_NEAR(geometry.scale(), 2.0, 1e-9);
    EXPECT_NEAR(geometry.toLocal(scene).x(), 500, 1e-6);  // the picture point stays under the fingers
    move(1, {0, 250});
    move(2, {1000, 250});
    // A 1000 px spread asks for five times the starting spread, beyond the upper bound, so the
    // scale stops at maxScale.
    EXPECT_DOUBLE_EQ(geometry.scale(), ViewGeometry::maxScale);
    move(1, {495, 250});
    move(2, {505, 250});
    // A 10 px spread would mean 10 / 200 = 0.05, so the scale stops at the lower bound of 1.
    EXPECT_DOUBLE_EQ(geometry.scale(), 1.0);
    EXPECT_GT(viewChanges, 0);
    up(1, {495, 250});
    up(2, {505, 250});
    EXPECT_TRUE(sent().empty());  // zoom stays local
}

TEST_F(Touch, TwoFingersMovingTogetherScrollTheOtherWayOneAndAHalfTimes)
{
    down(1, {400, 300});
    down(2, {500, 300});
    later(100ms);
    move(1, {400, 280});
    move(2, {500, 280});  // focal 20 px up (≥ 10 px, spread unchanged)
    EXPECT_EQ(g.state(), TouchGestures::Gesture::scroll);
    const auto calls = sent();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "wheel 0,30");  // the fingers went 20 px up: 30 px down, summed by the throttle
}

TEST_F(Touch, AFastScrollFlingsWithDecayAndAPausedOneDoesNot)
{
    // Scrolls two fingers upward in six 16 ms steps at the given speed, then optionally holds
    // still before lifting both.
    auto scrollAt = [&](double speedPxPerS, Ms pauseBeforeLift) {
        down(1, {400, 300});
        down(2, {500, 300});
        double y = 300;
        for (int i = 0; i < 6; ++i) {
            later(16ms);
            // Each step moves y by speed × 0.016 s; at 1000 / 1.5 ≈ 666.7 px/s that is about 10.7
            // px, which the 1.5 wheel factor turns into 1000 px/s.
            y -= speedPxPerS * 0.016;
            move(1, {400, y});
            move(2, {500, y});
        }
        later(pauseBeforeLift);
        up(2, {500, y});
        up(1, {400, y});
    };
    scrollAt(1000 / 1.5, 0ms);  // wheel speed 1000 px/s
    // Discards the scroll's own wheel entries, so the steps below hold only what the fling sends.
    sent(20ms);
    ASSERT_TRUE(g.flinging());
    std::vector<double> steps;
    for (int i = 0; i < 200 && g.flinging(); ++i)
        for (const std::string& call : sent(16ms)) steps.push_back(std::stod(call.substr(call.find(',') + 1)));
    EXPECT_FALSE(g.flinging());
    ASSERT_GE(steps.size(), 10u);
    // The first step is larger than the last, so the fling slowed down.
    EXPECT_GT(steps.front(), steps.back());
    EXPECT_LT(steps.back() / 0.016, 70);  // stopped once below 60 px/s

    // The same speed with a 100 ms pause before lifting starts no fling.
    scrollAt(1000 / 1.5, 100ms);
    sent();
    EXPECT_FALSE(g.flinging());
}

TEST_F(Touch, CancellingTheOnlyFingerWhileDraggingReleasesTheButton)
{
    g.setMode(PointerMode::direct);
    down(1, {100, 100});
    later(200ms);
    move(1, {200, 100});
    // Clears the press and the moves, so the next batch holds only what the cancel sends.
    sent();
    // Cancelling the only finger mid-drag still ends with a release, so the host does not see the
    // button stay pressed.
    g.cancel(1);
    const auto calls = sent();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "up left");
    EXPECT_EQ(g.state(), TouchGestures::Gesture::idle);
}

TEST(PointerModeTest, TheSettingWinsElseTheWindowDecides)
{
    EXPECT_EQ(defaultPointerMode("trackpad", {1920, 1080}), PointerMode::trackpad);
    EXPECT_EQ(defaultPointerMode("direct", {400, 300}), PointerMode::direct);
    // With an empty or unknown setting the window decides: at width 1024 a height of 600 gives
    // direct and 599 gives trackpad.
    EXPECT_EQ(defaultPointerMode("", {1024, 600}), PointerMode::direct);
    EXPECT_EQ(defaultPointerMode("other", {1024, 599}), PointerMode::trackpad);
}

}  // namespace
}  // namespace pv
