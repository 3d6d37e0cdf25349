/*
 * Tests the input method channel, which turns a client's pointer, wheel, key and command calls
 * into actions on platform fakes and answers queries about monitors, permissions, the machine id,
 * screenshots and the cursor. The fakes record what reached them as short text lines in a shared
 * journal, so a test compares the exact order of effects. The fixture builds the service and a
 * client channel on one messenger. effects() clears the journal, makes one call, checks that it
 * succeeded with a null value, and returns what was recorded.
 */
#include "host/services/input_channel_service.h"

#include "tests/support/host/fake_host_platform.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pv {
namespace {

using test::Journal;
using Strings = std::vector<std::string>;

class InputChannelServiceTest : public ::testing::Test {
protected:
    MethodResponse call(std::string method, MethodValue arg = {})
    {
        return QCoro::waitFor(client.invokeMethod(std::move(method), std::move(arg)));
    }
    // Calls and returns what reached the fakes, clearing the journal.
    Strings effects(std::string method, MethodValue arg = {})
    {
        // Clearing first keeps only this call's entries, so earlier calls in the same test do not
        // show up in the result.
        journal.entries.clear();
        const MethodResponse r = call(std::move(method), std::move(arg));
        EXPECT_TRUE(r.isSuccess());
        EXPECT_TRUE(r.value().isNull());
        return journal.entries;
    }

    Journal journal;
    test::FakeInput input{journal};
    test::FakeScreens screens;
    test::FakeCursor cursor;
    test::FakePrivacy privacy{journal};
    test::FakeBlocker blocker{journal};
    test::FakeSystem system{journal};
    BinaryMessenger messenger;
    // The cursor is passed by pointer so that a service can be built without one, as the last test
    // does; the fakes are declared above the service, so they exist before the service takes them.
    InputChannelService service{messenger, {input, screens, &cursor, privacy, blocker, system}};
    MethodChannel client{messenger, "com.peraview/input"};
};

TEST_F(InputChannelServiceTest, ListsMonitorsInOrderWithNamesAndThePrimaryAtTheOrigin)
{
    // Names number the monitors from 1 in list order, while indexes count from 0; the second
    // monitor lies left of the origin and stays second.
    screens.rects = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    const MethodResponse r = call("listScreens");
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), MethodValue::list({
                             MethodValue::map({{"index", std::int32_t{0}},
                                               {"name", "Ecran 1"},
                                               {"width", std::int32_t{1920}},
                                               {"height", std::int32_t{1080}},
                                               {"primary", true}}),
                             MethodValue::map({{"index", std::int32_t{1}},
                                               {"name", "Ecran 2"},
                                               {"width", std::int32_t{1280}},
                                               {"height", std::int32_t{1024}},
                                               {"primary", false}}),
                         }));

    screens.rects.clear();
    // No monitors gives an empty list, not null or an error.
    EXPECT_EQ(call("listScreens").value(), MethodValue(MethodValue::List{}));
}

TEST_F(InputChannelServiceTest, PointerUsesTheSelectedMonitorAndFallsBackToTheFirstWhenOutOfRange)
{
    screens.rects = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // The entry shows the chosen monitor's rectangle, then the relative position as passed in:
    // 0.5,0.25 on the 1920x1080 monitor at the origin.
    EXPECT_EQ(effects("mouseMove", MethodValue::map({{"x", 0.5}, {"y", 0.25}})),
              Strings{"move 0,0,1920,1080 0.5,0.25"});

    call("selectScreen", MethodValue::map({{"index", std::int32_t{1}}}));
    // Integers count as numbers; values outside 0-1 are passed on unclamped.
    EXPECT_EQ(effects("mouseMove", MethodValue::map({{"x", std::int32_t{1}}, {"y", std::int64_t{-2}}})),
              Strings{"move 1920,0,1280,1024 1,-2"});

    // Index 5 is past the two monitors, so the next move falls back to monitor 0.
    call("selectScreen", MethodValue::map({{"index", std::int32_t{5}}}));
    EXPECT_EQ(service.selectedScreenForTests(), 5);  // not validated when selected
    EXPECT_EQ(effects("mouseMove", MethodValue::map({{"x", 1.0}, {"y", 1.0}})), Strings{"move 0,0,1920,1080 1,1"});
    EXPECT_EQ(service.selectedScreenForTests(), 0);  // reset at use

    // Without monitors: the whole screen.
    screens.rects.clear();
    // With no monitors, the whole-screen rectangle here is 0,0,800,600, and every case below that
    // sets no monitors reuses it.
    EXPECT_EQ(effects("mouseMove", MethodValue::map({{"x", 0.0}, {"y", 0.0}})), Strings{"move 0,0,800,600 0,0"});
}

TEST_F(InputChannelServiceTest, ArgumentsReadByTypeWithTheirDefaults)
{
    struct Case {
        const char* method;
        MethodValue arg;
        Strings expected;
    };
    // All cases run with no monitors set, so positions map onto 0,0,800,600. mouseButton moves
    // first and then presses. Only a true bool counts as down, so an integer 1 reads as up. Key
    // codes 4 and 80 hit the table; code 100 has no entry, so its text is sent instead. Empty or
    // null text with no table hit sends nothing. keyCombo presses its keys and releases them in
    // reverse order, and its names are case-sensitive. blockInput blocks only on a true bool. The
    // permission and service queries succeed with no effect.
    const std::vector<Case> cases = {
        // Absent or non-map argument: every key absent.
        {"mouseMove", MethodValue(), {"move 0,0,800,600 0,0"}},
        {"mouseMove", MethodValue::list({0.5, 0.5}), {"move 0,0,800,600 0,0"}},
        {"mouseMove", MethodValue::map({{"x", "0.5"}, {"y", true}}), {"move 0,0,800,600 0,0"}},
        // Button: default left and up; unknown names press the left button.
        {"mouseButton", MethodValue::map({{"x", 0.5}, {"y", 0.5}}), {"move 0,0,800,600 0.5,0.5", "button left up"}},
        {"mouseButton",
         MethodValue::map({{"button", "right"}, {"down", true}}),
         {"move 0,0,800,600 0,0", "button right down"}},
        {"mouseButton",
         MethodValue::map({{"button", "middle"}, {"down", false}}),
         {"move 0,0,800,600 0,0", "button middle up"}},
        {"mouseButton",
         MethodValue::map({{"button", "back"}, {"down", true}}),
         {"move 0,0,800,600 0,0", "button left down"}},
        {"mouseButton",
         MethodValue::map({{"button", "right"}, {"down", std::int32_t{1}}}),
         {"move 0,0,800,600 0,0", "button right up"}},
        // Keys: a table hit, text for codes without an entry, nothing for neither.
        {"key", MethodValue::map({{"code", std::int32_t{4}}, {"text", "a"}, {"down", true}}), {"key 4 down"}},
        {"key", MethodValue::map({{"code", std::int32_t{80}}, {"down", false}}), {"key 80 up"}},
        {"key", MethodValue::map({{"code", std::int32_t{0}}, {"text", "é"}, {"down", true}}), {"text é down"}},
        {"key", MethodValue::map({{"code", std::int32_t{100}}, {"text", "<"}, {"down", true}}), {"text < down"}},
        {"key", MethodValue::map({{"code", std::int32_t{0}}, {"text", ""}, {"down", false}}), {}},
        {"key",
         MethodValue::map({{"code", std::int32_t{0}}, {"text", nullptr}, {"mods", MethodValue::stringList({"ctrl"})}}),
         {}},
        // A 64-bit code counts as absent, that is 0: only the text path remains.
        {"key", MethodValue::map({{"code", std::int64_t{4}}, {"down", true}}), {}},
        {"key", MethodValue::map({{"code", std::int64_t{4}}, {"text", "q"}, {"down", true}}), {"text q down"}},
        // Key combinations and power commands.
        {"keyCombo",
         MethodValue::map({{"name", "task_manager"}}),
         {"key 224 down", "key 225 down", "key 41 down", "key 41 up", "key 225 up", "key 224 up"}},
        {"keyCombo", MethodValue::map({{"name", "lock"}}), {"lock"}},
        {"keyCombo", MethodValue::map({{"name", "ctrl_alt_del"}}), {"sas"}},
        {"keyCombo", MethodValue::map({{"name", "shutdown"}}), {"poweroff 5"}},
        {"keyCombo", MethodValue::map({{"name", "reboot"}}), {"reboot 5"}},
        {"keyCombo", MethodValue::map({{"name", "reboot_safe"}}), {"reboot_safe 5"}},
        {"keyCombo", MethodValue::map({{"name", "Lock"}}), {}},
        {"keyCombo", MethodValue(), {}},
        {"lockScreen", MethodValue(), {"lock"}},
        {"blockInput", MethodValue::map({{"on", true}}), {"block"}},
        {"blockInput", MethodValue::map({{"on", "yes"}}), {"unblock"}},
        {"setPrivacyScreen", MethodValue::map({{"on", true}}), {"privacy on"}},
        {"setPrivacyScreen", MethodValue(), {"privacy off"}},
        {"releaseAll", MethodValue(), {"releaseAll"}},
        {"requestPermission", MethodValue::map({{"kind", "screen"}}), {}},
        {"openPermissionSettings", MethodValue(), {}},
        {"hostService", MethodValue(), {}},
        {"overlayBanner", MethodValue(), {}},
    };
    for (const Case& c : cases) {
        // Labels a failing case with its method and argument, since all cases share one test.
        SCOPED_TRACE(std::string(c.method) + " " + c.arg.describe());
        EXPECT_EQ(effects(c.method, c.arg), c.expected);
    }
}

TEST_F(InputChannelServiceTest, WheelCarriesTheFractionOfAStepPerAxisAcrossCalls)
{
    // Where the system takes fine wheel data (one unit per step): 3 units per unit of delta.
    const MethodValue half = MethodValue::map({{"x", 0.5}, {"y", 0.5}, {"dx", 0.0}, {"dy", 0.5}});
    // At 3 units per unit of delta, dy 0.5 is 1.5 steps: the first call scrolls 1 and carries 0.5,
    // and the second reaches 2 and carries 0. The scroll entry lists the vertical axis first, and
    // each axis keeps its own carry, so dx -0.5 gives -1 and carries -0.5.
    EXPECT_EQ(effects("wheel", half), (Strings{"move 0,0,800,600 0.5,0.5", "scroll 1,0"}));
    EXPECT_EQ(effects("wheel", half), (Strings{"move 0,0,800,600 0.5,0.5", "scroll 2,0"}));
    EXPECT_EQ(effects("wheel", MethodValue::map({{"dx", -0.5}, {"dy", 0.0}})),
              (Strings{"move 0,0,800,600 0,0", "scroll 0,-1"}));
    // No movement: only the pointer move.
    EXPECT_EQ(effects("wheel", MethodValue::map({{"dx", 0.0}, {"dy", 0.0}})), Strings{"move 0,0,800,600 0,0"});
}

TEST_F(InputChannelServiceTest, WheelInWholeNotchesTurnsFortyUnitsOfDeltaIntoOneNotch)
{
    // At 120 units per step, 40 units of delta make one notch, so dy 20 is half a notch and
    // scrolls nothing until a second 20 completes it.
    input.unitsPerStep = 120.0;
    const MethodValue twenty = MethodValue::map({{"dy", 20.0}});
    EXPECT_EQ(effects("wheel", twenty), Strings{"move 0,0,800,600 0,0"});
    EXPECT_EQ(effects("wheel", twenty), (Strings{"move 0,0,800,600 0,0", "scroll 1,0"}));
    // -80 gives two notches down and dx 40 one notch across, each with no remainder.
    EXPECT_EQ(effects("wheel", MethodValue::map({{"dy", -80.0}, {"dx", 40.0}})),
              (Strings{"move 0,0,800,600 0,0", "scroll -2,1"}));
    // A non-finite delta does not poison the carry.
    effects("wheel", MethodValue::map({{"dy", std::numeric_limits<double>::quiet_NaN()}}));
    // A scroll of exactly 1 after the NaN call shows that the carry stayed at 0.
    EXPECT_EQ(effects("wheel", MethodValue::map({{"dy", 40.0}})), (Strings{"move 0,0,800,600 0,0", "scroll 1,0"}));
}

TEST_F(InputChannelServiceTest, InjectedInputLetsThePrivacyScreenReassertItself)
{
    call("mouseMove", MethodValue::map({{"x", 0.1}}));
    call("mouseButton", MethodValue::map({{"down", true}}));
    call("wheel", MethodValue::map({{"dy", 1.0}}));
    call("key", MethodValue::map({{"code", std::int32_t{4}}, {"down", true}}));
    call("keyCombo", MethodValue::map({{"name", "task_manager"}}));
    // Each of the five input calls tells the privacy screen once; keyCombo counts once even though
    // it sends six key events.
    EXPECT_EQ(privacy.injected, 5);
}

TEST_F(InputChannelServiceTest, RepliesOfTheQueries)
{
    // overlay is always true; screenCapture follows screens.capturable and accessibility follows
    // input.available.
    EXPECT_EQ(call("permissions").value(),
              MethodValue::map({{"screenCapture", true}, {"accessibility", true}, {"overlay", true}}));
    screens.capturable = false;
    input.available = false;
    EXPECT_EQ(call("permissions").value(),
              MethodValue::map({{"screenCapture", false}, {"accessibility", false}, {"overlay", true}}));

    EXPECT_EQ(call("machineId").value(), MethodValue("0123456789abcdef"));
    system.id.clear();
    // An empty id is answered as an empty string, not as null.
    EXPECT_EQ(call("machineId").value(), MethodValue(""));

    // Screenshot of the selected monitor; null when the capture fails.
    screens.rects = {{0, 0, 100, 50}, {100, 0, 40, 30}};
    call("selectScreen", MethodValue::map({{"index", std::int32_t{1}}}));
    screens.capturable = true;
    EXPECT_EQ(call("screenshot").value(), MethodValue(Bytes{0x89, 'P', 'N', 'G'}));
    screens.capturable = false;
    EXPECT_TRUE(call("screenshot").value().isNull());
    // Both the successful and the failed capture asked for the selected monitor's rectangle.
    EXPECT_EQ(screens.captured, (std::vector<ScreenRect>{{100, 0, 40, 30}, {100, 0, 40, 30}}));
}

TEST_F(InputChannelServiceTest, CursorImageOnlyWhenTheShapeChangedSinceTheCallersSerial)
{
    screens.rects = {{0, 0, 1920, 1080}};
    const MethodValue expected = MethodValue::map({{"serial", std::int32_t{7}},
                                                   {"w", std::int32_t{32}},
                                                   {"h", std::int32_t{32}},
                                                   {"hx", std::int32_t{4}},
                                                   {"hy", std::int32_t{5}},
                                                   {"sw", std::int32_t{1920}},
                                                   {"png", Bytes{1, 2, 3}}});
    // The current shape has serial 7, and sw matches the 1920 width of the only monitor. A since
    // of -1 or no since returns the image; a since equal to 7 returns null.
    EXPECT_EQ(call("cursorImage", MethodValue::map({{"since", std::int32_t{-1}}})).value(), expected);
    EXPECT_EQ(call("cursorImage").value(), expected);  // no "since": none held
    EXPECT_TRUE(call("cursorImage", MethodValue::map({{"since", std::int32_t{7}}})).value().isNull());
    // A 64-bit "since" reads as absent.
    EXPECT_EQ(call("cursorImage", MethodValue::map({{"since", std::int64_t{7}}})).value(), expected);
}

TEST_F(InputChannelServiceTest, UnknownAndUnsupportedMethodsAreNotImplemented)
{
    EXPECT_TRUE(call("typeText").isNotImplemented());
    EXPECT_TRUE(call("ListScreens").isNotImplemented());
    // Names the service does not handle, including a case change, reach no fake.
    EXPECT_TRUE(journal.entries.empty());

    input.canReleaseAll = false;
    // releaseAll is not implemented when the input cannot release all keys, and cursorImage is not
    // implemented when no cursor is given.
    EXPECT_TRUE(call("releaseAll").isNotImplemented());
    BinaryMessenger bare;
    InputChannelService noCursor{bare, {input, screens, nullptr, privacy, blocker, system}};
    MethodChannel bareClient{bare, "com.peraview/input"};
    EXPECT_TRUE(QCoro::waitFor(bareClient.invokeMethod("cursorImage", MethodValue::map({{"since", std::int32_t{-1}}})))
                    .isNotImplemented());
}

}  // namespace
}  // namespace pv
