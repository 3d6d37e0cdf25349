/*
 * Checks InputInjector, which turns each input operation into a named method call on a
 * BinaryMessenger channel and decodes the replies into records. When a RecordingInputService is
 * attached to the same messenger, it records every call and answers through its answer function;
 * without one, calls have no receiver. The fixture installs a debug log sink in SetUp, so tests
 * can assert that normal traffic logs nothing and that a failing call logs exactly one line.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "app/engine/debug_log.h"
#include "app/engine/native_channels.h"
#include "app/services/native/input_injector.h"
#include "app/util/format_error.h"
#include "tests/support/engine/recording_input_service.h"
#include "tests/support/run_task.h"

#include <functional>
#include <string>
#include <vector>

namespace pv {
namespace {

using test::runTask;

class InputInjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Collects every debug log line into log. TearDown removes the sink again, because the
        // lambda captures this fixture.
        setDebugLogSinkForTests([this](std::string_view l) { log.emplace_back(l); });
    }
    void TearDown() override { setDebugLogSinkForTests({}); }

    BinaryMessenger messenger;
    // Declared after messenger so it is built from an already constructed messenger; members
    // initialise in declaration order.
    InputInjector input{messenger};
    std::vector<std::string> log;
};

TEST_F(InputInjectorTest, EveryOperationSendsItsMethodAndArgumentsInOrder)
{
    // Attached to the same messenger after input exists, so every call made from here on is
    // recorded in order.
    RecordingInputService native(messenger);
    runTask(input.releaseAll());
    runTask(input.blockInput(true));
    runTask(input.setPrivacyScreen(false));
    runTask(input.selectScreen(1));
    runTask(input.keyCombo("ctrl_alt_del"));
    // A key with no text and no modifiers still sends both fields: text as null and mods as an
    // empty list, not omitted.
    runTask(input.key(4, std::nullopt, {}, false));
    runTask(input.key(30, "1", {"shift", "ctrl"}, true));
    // The integer deltas 0 and 120 are sent as the doubles 0.0 and 120.0.
    runTask(input.wheel(0.25, 0.5, 0, 120));
    // MouseButton::right is sent as the string "right" alongside x, y and down.
    runTask(input.mouseButton(MouseButton::right, true, 1.0, 0.0));
    runTask(input.mouseMove(0.5, 0.75));
    runTask(input.lockScreen());
    runTask(input.cursorImage(-1));

    const std::vector<MethodCall> expected = {
        {"releaseAll", {}},
        {"blockInput", MethodValue::map({{"on", true}})},
        {"setPrivacyScreen", MethodValue::map({{"on", false}})},
        {"selectScreen", MethodValue::map({{"index", std::int32_t{1}}})},
        {"keyCombo", MethodValue::map({{"name", "ctrl_alt_del"}})},
        {"key", MethodValue::map(
                    {{"code", std::int32_t{4}}, {"text", nullptr}, {"mods", MethodValue::List{}}, {"down", false}})},
        {"key", MethodValue::map({{"code", std::int32_t{30}},
                                  {"text", "1"},
                                  {"mods", MethodValue::list({"shift", "ctrl"})},
                                  {"down", true}})},
        {"wheel", MethodValue::map({{"x", 0.25}, {"y", 0.5}, {"dx", 0.0}, {"dy", 120.0}})},
        {"mouseButton", MethodValue::map({{"x", 1.0}, {"y", 0.0}, {"button", "right"}, {"down", true}})},
        {"mouseMove", MethodValue::map({{"x", 0.5}, {"y", 0.75}})},
        {"lockScreen", {}},
        {"cursorImage", MethodValue::map({{"since", std::int32_t{-1}}})},
    };
    // Comparing sizes first keeps the loop below from indexing past the recorded calls.
    ASSERT_EQ(native.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native.calls[i].method, expected[i].method);
        EXPECT_EQ(native.calls[i].argument, expected[i].argument) << expected[i].method;
    }
    // Successful calls add no log line.
    EXPECT_TRUE(log.empty());
}

TEST_F(InputInjectorTest, WithoutNativeSideEverythingIsNullAndQuiet)
{
    // With no receiver, each query yields its empty value without logging: a default
    // PermissionStatus, no screens, no screenshot, no cursor image and no machine id.
    EXPECT_EQ(runTask(input.permissions()), PermissionStatus{});
    EXPECT_TRUE(runTask(input.listScreens()).empty());
    EXPECT_FALSE(runTask(input.screenshot()));
    EXPECT_FALSE(runTask(input.cursorImage(-1)));
    EXPECT_FALSE(runTask(input.machineId()));
    runTask(input.releaseAll());
    EXPECT_TRUE(log.empty());
}

TEST_F(InputInjectorTest, AnErrorAnswerIsLoggedOnceAndGivesNull)
{
    RecordingInputService native(messenger);
    // Every call is answered with error code E and message M.
    native.answer = [](const MethodCall&, MethodResult& r) { r.error("E", "M"); };
    EXPECT_FALSE(runTask(input.screenshot()));
    // The line names the channel, the method, the code and the message. Exactly one line is
    // expected for the single failing call, and the caller gets an empty result.
    EXPECT_EQ(log, std::vector<std::string>{"input channel screenshot failed: E M"});
}

TEST_F(InputInjectorTest, RepliesAreDecodedIntoTheRecords)
{
    RecordingInputService native(messenger);
    // Answers the four queried methods and reports notImplemented for anything else.
    native.answer = [](const MethodCall& call, MethodResult& r) {
        if (call.method == "permissions")
            r.success(MethodValue::map({{"screenCapture", true}, {"accessibility", true}, {"overlay", true}}));
        else if (call.method == "listScreens")
            r.success(MethodValue::list({MethodValue::map({{"index", std::int32_t{0}},
                                                           {"name", "Ecran 1"},
                                                           {"width", std::int32_t{1920}},
                                                           {"height", std::int32_t{1080}},
                                                           {"primary", true}}),
                                         MethodValue::map({{"index", std::int32_t{1}},
                                                           {"name", "Ecran 2"},
                                                           {"width", 1280.9},
                                                           {"height", std::int64_t{1024}}})}));
        else if (call.method == "screenshot")
            r.success(Bytes{0x89, 'P', 'N', 'G'});
        else if (call.method == "machineId")
            r.success("abc");
        else
            r.notImplemented();
    };
    EXPECT_EQ(runTask(input.permissions()), (PermissionStatus{true, true, true}));
    const auto screens = runTask(input.listScreens());
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], (ScreenInfo{0, "Ecran 1", 1920, 1080, true}));
    // A width of 1280.9 is truncated to 1280, a 64-bit height is accepted, and a missing primary
    // flag becomes false.
    EXPECT_EQ(screens[1], (ScreenInfo{1, "Ecran 2", 1280, 1024, false}));
    EXPECT_EQ(runTask(input.screenshot()), (Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(runTask(input.machineId()), "abc");
}

TEST_F(InputInjectorTest, RepliesOfTheWrongTypeReachTheCaller)
{
    RecordingInputService native(messenger);
    native.answer = [](const MethodCall& call, MethodResult& r) {
        if (call.method == "permissions")
            r.success(MethodValue::map({{"screenCapture", "yes"}}));
        else
            r.success(MethodValue::list({"not a map"}));
    };
    // A reply of the wrong shape throws FormatError out of the task instead of becoming an empty
    // value.
    EXPECT_THROW(runTask(input.permissions()), FormatError);
    EXPECT_THROW(runTask(input.listScreens()), FormatError);
}

}  // namespace
}  // namespace pv
