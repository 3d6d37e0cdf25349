/*
 * Exercises MethodChannel over a shared BinaryMessenger. A host channel registers a handler under
 * a channel name, and a client channel with the same name sends calls whose answers come back as a
 * MethodResponse from a coroutine task. The tests cover each answer kind, delivery through the Qt
 * event loop, answer order, missing handlers, answering once, answering later, throwing handlers,
 * handler ownership when channels are destroyed, and malformed bytes. DebugLogCapture collects
 * debug log lines so a test can check what was reported.
 */
#include "app/engine/method_channel.h"

#include "app/util/format_error.h"
#include "tests/support/engine/debug_log_capture.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>

#include <optional>
#include <string>
#include <vector>

namespace pv {
namespace {

class MethodChannelTest : public ::testing::Test {
protected:
    // QCoro::waitFor spins the event loop until the task ends, which lets the host handler run and
    // answer before this returns.
    MethodResponse call(const MethodChannel& channel, std::string method, MethodValue arg = {})
    {
        return QCoro::waitFor(channel.invokeMethod(std::move(method), std::move(arg)));
    }

    BinaryMessenger messenger;
    // Host and client share one name and one messenger: the host registers the handler, while the
    // client only sends.
    MethodChannel host{messenger, "com.peraview/input"};
    MethodChannel client{messenger, "com.peraview/input"};
    DebugLogCapture capture;
    // Alias for the captured debug lines, read by the tests that check a logged message.
    std::vector<std::string>& log = capture.lines;
};

TEST_F(MethodChannelTest, CallsReachTheHandlerAndEachKindOfAnswerComesBack)
{
    std::vector<MethodCall> seen;
    host.setMethodCallHandler([&](const MethodCall& c, MethodResult r) {
        seen.push_back(c);
        if (c.method == "listScreens")
            r.success(MethodValue::list({MethodValue::map({{"index", std::int32_t{0}}, {"name", "Ecran 1"}})}));
        else if (c.method == "setLaunchAtLogin")
            r.error("launch_at_login", "registry write failed");
        else
            r.notImplemented();
    });

    const MethodResponse screens = call(client, "listScreens");
    ASSERT_TRUE(screens.isSuccess());
    // The first screen map's "name" is a string, so describe() shows it with quotes.
    EXPECT_EQ(screens.value().getIf<MethodValue::List>()->at(0).find("name")->describe(), "\"Ecran 1\"");

    const MethodResponse failed = call(client, "setLaunchAtLogin", MethodValue::map({{"enabled", true}}));
    ASSERT_TRUE(failed.isError());
    // Error details are null when the handler passes none.
    EXPECT_EQ(failed.error(), (MethodError{"launch_at_login", "registry write failed", nullptr}));

    // Any method this handler does not list falls through to notImplemented.
    EXPECT_TRUE(call(client, "cursorImage", MethodValue::map({{"since", std::int32_t{-1}}})).isNotImplemented());

    // The handler saw all three calls, including those answered with an error or notImplemented,
    // and each argument arrived unchanged, int32 included.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].argument, MethodValue::map({{"enabled", true}}));
    EXPECT_EQ(*seen[2].argument.find("since")->getIf<std::int32_t>(), -1);
}

TEST_F(MethodChannelTest, DeliveryAndAnswerAreAsynchronous)
{
    bool handled = false;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
        handled = true;
        r.success(true);  // answers at once
    });
    auto task = client.invokeMethod("permissions");
    // invokeMethod only queues the call; the handler runs on a later turn of the event loop.
    EXPECT_FALSE(handled);  // not inside invokeMethod
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(QCoro::waitFor(task).isSuccess());
}

TEST_F(MethodChannelTest, AnswersArriveInTheOrderTheHandlerGivesThem)
{
    std::vector<MethodResult> pending;
    // Results are stored unanswered so the test decides which call finishes first.
    host.setMethodCallHandler([&](const MethodCall&, MethodResult r) { pending.push_back(r); });
    std::vector<std::string> order;
    auto track = [&](std::string name) -> QCoro::Task<> {
        co_await client.invokeMethod(name);
        order.push_back(name);
    };
    auto a = track("a");
    auto b = track("b");
    while (pending.size() < 2) QCoreApplication::processEvents();
    // Answering b before a resumes b's coroutine first, so completion follows the answer order,
    // not the send order.
    pending[1].success();
    pending[0].success();
    QCoro::waitFor(a);
    QCoro::waitFor(b);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

TEST_F(MethodChannelTest, WithoutAHandlerTheAnswerIsNotImplemented)
{
    EXPECT_TRUE(call(client, "releaseAll").isNotImplemented());
    MethodChannel other(messenger, "com.peraview/app");
    other.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
    // A handler on another channel name does not answer calls sent on this name.
    EXPECT_TRUE(call(client, "releaseAll").isNotImplemented());  // another channel's handler
    // An empty handler unregisters the name from the messenger.
    other.setMethodCallHandler({});
    EXPECT_FALSE(messenger.hasHandler("com.peraview/app"));
}

TEST_F(MethodChannelTest, AResultIsAnsweredExactlyOnce)
{
    host.setMethodCallHandler([](const MethodCall& c, MethodResult r) {
        if (c.method == "twice") {
            r.success("first");
            r.error("late", "second answer");
        }
        // "drop": the result goes out of scope unanswered
    });
    const MethodResponse twice = call(client, "twice");
    ASSERT_TRUE(twice.isSuccess());
    EXPECT_EQ(twice.value(), MethodValue("first"));
    // Only the first answer is delivered; the second is dropped and logged once, naming the
    // channel and the method.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "method channel com.peraview/input: second answer to twice ignored");

    // The "drop" call never answers, and the client sees notImplemented.
    EXPECT_TRUE(call(client, "drop").isNotImplemented());
}

TEST_F(MethodChannelTest, AHandlerMayAnswerLaterFromAnotherTurn)
{
    std::optional<MethodResult> held;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult r) { held = r; });
    auto task = client.invokeMethod("screenshot");
    while (!held) QCoreApplication::processEvents();
    // One more turn shows the task stays pending while the result is held unanswered.
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    // Answering from outside the handler, on a later turn, still completes the task with the given
    // bytes.
    held->success(Bytes{1, 2, 3});
    EXPECT_EQ(QCoro::waitFor(task).value(), MethodValue(Bytes{1, 2, 3}));
}

TEST_F(MethodChannelTest, AThrowingHandlerAnswersAnError)
{
    host.setMethodCallHandler([](const MethodCall&, MethodResult) -> void { throw std::runtime_error("boom"); });
    const MethodResponse r = call(client, "key");
    ASSERT_TRUE(r.isError());
    // A thrown exception becomes an error whose code is "error" and whose message is the exception
    // text.
    EXPECT_EQ(r.error().code, "error");
    EXPECT_EQ(r.error().message, "boom");
}

TEST_F(MethodChannelTest, DestroyingAChannelRemovesOnlyItsOwnHandler)
{
    auto old = std::make_unique<MethodChannel>(messenger, "com.peraview/app");
    old->setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success("old"); });
    MethodChannel replacement(messenger, "com.peraview/app");
    replacement.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success("new"); });
    old.reset();  // the service replaced its channel: the new handler stays

    MethodChannel appClient(messenger, "com.peraview/app");
    // The replacement's handler answers, so destroying the old channel left it in place.
    EXPECT_EQ(call(appClient, "isLaunchAtLogin").value(), MethodValue("new"));
    {
        // Setting this handler replaces "new" under the same name; destroying the scoped channel
        // then removes it, and "new" does not come back.
        MethodChannel scoped(messenger, "com.peraview/app");
        scoped.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success("scoped"); });
    }
    EXPECT_TRUE(call(appClient, "isLaunchAtLogin").isNotImplemented());
}

TEST_F(MethodChannelTest, MalformedTrafficIsAnsweredOrReportedNotSwallowed)
{
    host.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(); });
    // These bytes are not a valid encoded call; the host must reply with a malformed_call error
    // rather than drop the message.
    const Bytes garbageCall = {3, 1, 0, 0, 0};
    const MethodResponse r =
        method_codec::decodeResponse(QCoro::waitFor(messenger.send("com.peraview/input", garbageCall)));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.error().code, "malformed_call");

    // This raw handler replies with bytes that do not decode as a response, so awaiting the
    // client's task raises FormatError.
    messenger.setHandler("raw", [](Bytes, BinaryReply reply) { reply.send({9, 9}); });
    MethodChannel rawClient(messenger, "raw");
    // QCoro::waitFor does not pass exceptions on: catch inside.
    auto threw = [](QCoro::Task<MethodResponse> t) -> QCoro::Task<bool> {
        try {
            co_await std::move(t);
        } catch (const FormatError&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(QCoro::waitFor(threw(rawClient.invokeMethod("x"))));
}

}  // namespace
}  // namespace pv
