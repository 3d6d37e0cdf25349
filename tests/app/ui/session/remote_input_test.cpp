/*
 * Unit tests for the input side of a remote session. ViewGeometry maps between view pixels and
 * normalised picture coordinates under letterboxing, zoom and pan. RemoteInput turns pointer,
 * touch, wheel and key events into calls on a sink, paced by a clock. Key codes become HID usages,
 * and end reasons become texts. RecordingSink stands in for the engine and logs each call as one
 * line, and ManualClock lets a test step time by exact milliseconds, so each test can compare the
 * ordered calls made within a chosen time window.
 */
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <sstream>

#include "app/engine/manual_clock.h"
#include "app/l10n/l10n.h"
#include "app/ui/session/hid_usage.h"
#include "app/ui/session/remote_input.h"
#include "app/ui/session/session_texts.h"
#include "app/ui/session/view_geometry.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

// What reached the engine, one line per call: "move 0.5,0", "down left 0.1,0.2", "wheel 0.5,0.5 0,200",
// "key 4 a ctrl down".
class RecordingSink final : public RemoteInputSink {
public:
    void mouseMove(double x, double y) override { calls.push_back("move " + xy(x, y)); }
    void mouseButton(MouseButton b, bool down, double x, double y) override
    {
        calls.push_back(std::string(down ? "down " : "up ") + std::string(mouseButtonName(b)) + " " + xy(x, y));
    }
    void wheel(double x, double y, double dx, double dy) override { calls.push_back("wheel " + xy(x, y) + " " + xy(dx, dy)); }
    void key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down) override
    {
        std::string line = "key " + std::to_string(code);
        if (text) line += " " + *text;
        for (const auto& m : mods) line += " " + m;
        calls.push_back(line + (down ? " down" : " up"));
    }
    // Returns everything logged so far and leaves the log empty, so the next check sees only later
    // calls.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;

private:
    // Default stream formatting prints 1.0 as "1" and 0.5 as "0.5", which is why the expected
    // lines read "move 1,0.5".
    static std::string num(double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    static std::string xy(double x, double y) { return num(x) + "," + num(y); }
};

TEST(ViewGeometry, LetterboxesNormalisesAndRefusesTheBars)
{
    ViewGeometry g;
    // A 1920×1080 frame in a 1000×1000 view is scaled by 1000/1920, which makes it 562.5 high.
    // That leaves bars of (1000 − 562.5) / 2 = 218.75 above and below.
    g.layout({1000, 1000}, 1920, 1080);
    EXPECT_DOUBLE_EQ(g.contentSize().width(), 1000);
    EXPECT_DOUBLE_EQ(g.contentSize().height(), 562.5);
    EXPECT_DOUBLE_EQ(g.contentOrigin().y(), 218.75);
    EXPECT_EQ(g.normalize({500, 218.75}), std::optional<QPointF>(QPointF(0.5, 0)));
    // y 100 lies in the top bar. normalize refuses it, while normalizeClamped pulls it onto the
    // picture's top edge, 0.
    EXPECT_EQ(g.normalize({500, 100}), std::nullopt);
    // The bottom edge is at 218.75 + 562.5 = 781.25.
    EXPECT_EQ(g.normalize({1000, 781.25}), std::optional<QPointF>(QPointF(1, 1)));  // both bounds count
    EXPECT_EQ(g.normalizeClamped({500, 100}), QPointF(0.5, 0));

    // Tall video: the bars are left and right.
    g.layout({1000, 500}, 500, 1000);
    // A 500×1000 frame in a 1000×500 view fits by height and is 250 wide, so it starts at (1000 −
    // 250) / 2 = 375, and x 374 is in the left bar.
    EXPECT_DOUBLE_EQ(g.contentOrigin().x(), 375);
    EXPECT_EQ(g.normalize({374, 250}), std::nullopt);
    // localOf is the reverse mapping: the picture's centre lands on the view's centre.
    EXPECT_EQ(g.localOf({0.5, 0.5}), QPointF(500, 250));

    // No frame yet: the whole view is the picture.
    g.layout({800, 600}, 0, 0);
    EXPECT_EQ(g.normalize({400, 300}), std::optional<QPointF>(QPointF(0.5, 0.5)));
    ViewGeometry empty;
    // A geometry that has never been laid out refuses every point, and its clamped mapping falls
    // back to the centre.
    EXPECT_EQ(empty.normalize({1, 1}), std::nullopt);
    EXPECT_EQ(empty.normalizeClamped({1, 1}), QPointF(0.5, 0.5));
}

TEST(ViewGeometry, ZoomStaysBetweenOneAndFourAndCoversTheView)
{
    ViewGeometry g;
    g.layout({800, 600}, 800, 600);
    // The factor 6 is capped at 4. Keeping the centre still at scale 4 gives a pan of 400 − 400×4
    // = −1200 and 300 − 300×4 = −900.
    g.zoomTo({400, 300}, {400, 300}, 6);
    EXPECT_EQ(g.scale(), 4);
    EXPECT_EQ(g.pan(), QPointF(-1200, -900));
    g.panBy({5000, 5000});
    // Pan is held between 0 and −(size×4 − size), that is −2400 and −1800, so the zoomed picture
    // always covers the view.
    EXPECT_EQ(g.pan(), QPointF(0, 0));
    g.panBy({-10000, -10000});
    EXPECT_EQ(g.pan(), QPointF(-2400, -1800));
    // A factor under 1 is raised to 1, and at scale 1 the pan goes back to zero.
    g.zoomTo({0, 0}, {0, 0}, 0.5);
    EXPECT_EQ(g.scale(), 1);
    EXPECT_EQ(g.pan(), QPointF());
    g.zoomTo({400, 300}, {400, 300}, 2);
    // At scale 2 the pan starts at −400. Revealing a point near the left edge moves the pan x up
    // by 38, and y is not checked.
    g.reveal({10, 300});
    EXPECT_EQ(g.pan().x(), -400 + 38);
}

class RemoteInputTest : public ::testing::Test {
protected:
    ManualClock clock;
    RecordingSink sink;
    // clock and sink are declared before input, so they are constructed before input, which is
    // given both.
    RemoteInput input{sink, clock};
};

TEST_F(RemoteInputTest, MovesAreThrottledToTheLatestEvery16Ms)
{
    // Ten moves inside one window collapse into the latest one. It goes out when 16 ms have
    // passed, and not at 15 ms.
    for (int i = 1; i <= 10; ++i) input.move({i / 10.0, 0.5});
    EXPECT_TRUE(sink.calls.empty());
    clock.advance(15ms);
    EXPECT_TRUE(sink.calls.empty());
    clock.advance(1ms);
    EXPECT_EQ(sink.take(), std::vector<std::string>{"move 1,0.5"});
}

TEST_F(RemoteInputTest, AMousePressGoesAtOnceAndTheWaitingMoveFollows)
{
    input.move({0.2, 0.2});
    clock.advance(3ms);
    // A press is sent at once and does not flush the pending move. That move still goes out at the
    // end of its window, 3 + 13 = 16 ms, after the press.
    input.pointerDown(RemoteInput::leftBit, QPointF(0.3, 0.3));
    EXPECT_EQ(sink.take(), std::vector<std::string>{"down left 0.3,0.3"});
    clock.advance(13ms);
    EXPECT_EQ(sink.take(), std::vector<std::string>{"move 0.2,0.2"});
}

TEST_F(RemoteInputTest, ATouchPressNeverOvertakesItsMove)
{
    input.move({0.2, 0.2});
    clock.advance(3ms);
    // The touch path flushes the waiting move first and presses at that move's position, so
    // nothing is left to send later.
    input.button(MouseButton::left, true);
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"move 0.2,0.2", "down left 0.2,0.2"}));
    clock.advance(50ms);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(RemoteInputTest, ButtonsGoInTheirOrderAndAreReleasedWhereThePointerWasLastInside)
{
    input.pointerDown(RemoteInput::leftBit, QPointF(0.1, 0.1));
    // Only the newly added right bit produces a press; left is already down.
    input.pointerDown(RemoteInput::leftBit | RemoteInput::rightBit, QPointF(0.1, 0.1));
    input.pointerMove(QPointF(0.4, 0.4), RemoteInput::leftBit | RemoteInput::rightBit);
    input.pointerMove(std::nullopt, RemoteInput::leftBit | RemoteInput::rightBit);  // dragged off the picture
    input.pointerUp(std::nullopt);
    // The held move to 0.4 is not logged yet because its window has not ended. Even so, both
    // releases use 0.4 as the last position inside the picture, in left-then-right order.
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"down left 0.1,0.1", "down right 0.1,0.1", "up left 0.4,0.4",
                                                     "up right 0.4,0.4"}));
    // Off the picture a press is ignored.
    input.pointerDown(RemoteInput::leftBit, std::nullopt);
    EXPECT_EQ(input.heldButtons(), 0);
}

TEST_F(RemoteInputTest, WheelDeltasAreSummedAtTheLastPosition)
{
    // The first window is flushed and drained so that only the wheel remains.
    input.move({0.7, 0.3});
    clock.advance(16ms);
    sink.take();
    input.wheel({0, 100});
    input.wheel({0, 100});
    input.wheel({0, 0});
    clock.advance(16ms);
    // The deltas are summed, 100 + 100 + 0 = 200, and sent once at the last known position.
    EXPECT_EQ(sink.take(), std::vector<std::string>{"wheel 0.7,0.3 0,200"});
}

TEST_F(RemoteInputTest, LosingTheFocusReleasesHeldButtonsAndKeysAndSoDoesTheEnd)
{
    input.pointerDown(RemoteInput::leftBit, QPointF(0.5, 0.5));
    input.keyDown(0xE0, std::nullopt, {"ctrl"});
    input.keyDown(0x04, "a", {"ctrl"});
    input.keyDown(0x04, "a", {"ctrl"});  // auto-repeat: another press
    sink.take();
    input.releaseAll();
    // Keys are released in the reverse order of their presses, 4 before 224. The repeated press of
    // 4 is released only once, and releases carry no text or modifiers.
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"up left 0.5,0.5", "key 4 up", "key 224 up"}));
    {
        // Destroying a RemoteInput releases what it still holds, here the middle button pressed at
        // (0.2, 0.8).
        RemoteInput other(sink, clock);
        other.pointerDown(RemoteInput::middleBit, QPointF(0.2, 0.8));
    }
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"down middle 0.2,0.8", "up middle 0.2,0.8"}));
}

TEST(HidUsage, PhysicalKeysMapWhateverTheLayout)
{
    // The X11 keycodes of a US and a French keyboard are the same physical keys: Q on US is A on AZERTY.
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> keycodes = {
        {KEY_Q + 8, 0x14}, {KEY_A + 8, 0x04}, {KEY_Z + 8, 0x1D}, {KEY_1 + 8, 0x1E}, {KEY_ENTER + 8, 0x28},
        {KEY_LEFTCTRL + 8, 0xE0}, {KEY_RIGHTALT + 8, 0xE6}, {KEY_F12 + 8, 0x45}, {KEY_102ND + 8, 0x64},
        {KEY_KPENTER + 8, 0x58}, {KEY_DELETE + 8, 0x4C}, {KEY_UP + 8, 0x52}, {KEY_LEFTMETA + 8, 0xE3},
    };
    for (const auto& [keycode, usage] : keycodes)
        EXPECT_EQ(hidUsageFromX11Keycode(keycode), std::optional<std::uint16_t>(usage)) << keycode;
    // Keycode 0 and an evdev code with no entry give no usage.
    EXPECT_EQ(hidUsageFromX11Keycode(0), std::nullopt);
    EXPECT_EQ(hidUsageFromEvdev(KEY_PROG1), std::nullopt);
}

TEST(SessionTexts, EndMessagesPerReason)
{
    const L10n& en = resolveL10n(QStringLiteral("en"));
    const L10n& fr = resolveL10n(QStringLiteral("fr"));
    EXPECT_EQ(session_texts::endMessage(en, "bad_password", 0), QStringLiteral("Incorrect password."));
    EXPECT_EQ(session_texts::endMessage(fr, "ended_by_host", 0), QStringLiteral("Session terminée par l'hôte"));
    // Only the rate_limited message uses the seconds argument, and an unknown reason gets the
    // generic text.
    EXPECT_EQ(session_texts::endMessage(en, "rate_limited", 30), QStringLiteral("Too many attempts, try again in 30 s."));
    EXPECT_EQ(session_texts::endMessage(en, "whatever", 0), QStringLiteral("Something went wrong."));
    // 61 s rounds up to 2 min. The pvId is grouped by three, and peerLabel puts the name before
    // the ID in parentheses.
    EXPECT_EQ(session_texts::durationLine(en, RemotePeer{.pvId = "123456782"}, 61),
              QStringLiteral("Session with 123 456 782, 2 min"));
    EXPECT_EQ(session_texts::peerLabel(RemotePeer{.pvId = "123456782", .name = "Ann"}),
              QStringLiteral("Ann (123 456 782)"));
}

}  // namespace
}  // namespace pv
