// A whole session end to end: a controller engine and a host engine, each with its own signaling
// client, through the real peraview-server on 127.0.0.1 and real webrtcbin peers on loopback.
#include "tests/app/services/session/integration/session_pair.h"

#include "app/engine/native_channels.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/support/engine/recording_input_service.h"
#include "tests/support/run_task.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using R = SessionRight;

// Each test gets a fresh directory, a SessionPair with both sides registered, and a recording
// input service on the host's messenger.
class SessionSliceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = freshTestDir("pv-session-slice");
        pair = std::make_unique<SessionPair>(dir);
        ASSERT_TRUE(pair->start()) << pair->server->logText();
        native = std::make_unique<RecordingInputService>(pair->host->messenger);
        // Every native call is timestamped, then answered: listScreens with one 1280x720 primary
        // screen, screenshot with the stored bytes when screenshot is not empty, anything else
        // with an empty success.
        native->answer = [this](const MethodCall& call, MethodResult& r) {
            // One entry per call, in arrival order; the latency loop reads the newest one through
            // back().
            callTimes.push_back(clock.nsecsElapsed());
            if (call.method == "listScreens")
                r.success(MethodValue::list({MethodValue::map({{"index", std::int32_t{0}},
                                                               {"name", "Screen"},
                                                               {"width", std::int32_t{1280}},
                                                               {"height", std::int32_t{720}},
                                                               {"primary", true}})}));
            else if (call.method == "screenshot" && !screenshot.isEmpty())
                r.success(Bytes(screenshot.begin(), screenshot.end()));
            else
                r.success();
        };
        // callTimes and every timestamp in the tests are measured from this start.
        clock.start();
    }
    void TearDown() override
    {
        // native is built on the host's messenger, which pair owns, so it is released first.
        native.reset();
        pair.reset();
        // The directory is removed only after the server process has gone with pair.
        fs::remove_all(dir);
    }

    // A side counts as live only when it is connected and its control channel is open.
    static bool live(const SessionEngine& e) { return e.phase() == SessionPhase::connected && e.state().controlOpen; }

    fs::path dir;
    std::unique_ptr<SessionPair> pair;
    std::unique_ptr<RecordingInputService> native;
    QElapsedTimer clock;
    std::vector<qint64> callTimes;  // when each native call reached the host's input service
    QByteArray screenshot;          // what the host's "screenshot" gives, when set
};

TEST_F(SessionSliceTest, ControllerDrivesTheHostChatsBothWaysAndTheHostEndsIt)
{
    auto controller = pair->newController();
    qint64 connectedAt = 0;
    QObject::connect(controller.get(), &SessionEngine::phaseChanged, [&](SessionPhase p) {
        // connectedAt keeps the first time connected is reached; 0 means not yet.
        if (p == SessionPhase::connected && connectedAt == 0) connectedAt = clock.nsecsElapsed();
    });
    const qint64 startedAt = clock.nsecsElapsed();
    runTask(controller->startAsClient("session", pair->host->id, pair->sessionPassword,
                                      {R::control, R::clipboard, R::files}));
    // startAsClient returns while the connection is still being set up, so connecting is expected
    // here; errorCode explains a failure.
    ASSERT_EQ(controller->phase(), SessionPhase::connecting) << controller->state().errorCode;
    ASSERT_TRUE(waitUntil([&] { return pair->hostEngine && live(*controller) && live(*pair->hostEngine); }, 20s))
        << "controller " << sessionPhaseName(controller->phase()) << ", host "
        << (pair->hostEngine ? sessionPhaseName(pair->hostEngine->phase()) : "none") << "\n"
        << pair->server->logText();
    SessionEngine& host = *pair->hostEngine;

    // The three channels are open on both sides.
    for (LoopbackRtcFactory* rtc : {&pair->controller->rtc, &pair->host->rtc}) {
        // Each side must have made exactly one peer connection, so that made[0] is the session's.
        ASSERT_EQ(rtc->made.size(), 1u);
        // A null QPointer would mean the connection was already destroyed.
        ASSERT_TRUE(rtc->made[0]);
        EXPECT_TRUE(waitUntil([&] {
            return LoopbackRtcFactory::openChannels(*rtc->made[0]) ==
                   std::vector<std::string>{"control", "files", "stats"};
        }));
    }

    // Both sides derived one key: they show the same fingerprint, and the host state arrived decrypted.
    EXPECT_EQ(controller->state().fingerprint, host.state().fingerprint);
    // Both fingerprints must match and have this exact length.
    EXPECT_EQ(controller->state().fingerprint.size(), 39u);
    EXPECT_EQ(host.state().rights, (std::vector{R::control, R::clipboard, R::files}));
    EXPECT_EQ(host.state().remote.pvId, pair->controller->id);
    // The single screen comes from the fixture's listScreens answer.
    ASSERT_TRUE(waitUntil([&] { return controller->state().screens.size() == 1; }));
    EXPECT_EQ(controller->state().remotePlatform, "linux");
    EXPECT_FALSE(controller->state().viewOnly);

    // Every kind of input arrives at the host's native input channel with its values.
    native->calls.clear();
    controller->mouseMove(0.25, 0.75);
    // The first call is awaited on its own, so the batch below is counted from a known baseline of
    // one.
    ASSERT_TRUE(waitUntil([&] { return native->calls.size() == 1; }));
    controller->mouseButton(MouseButton::right, true, 0.5, 0.5);
    controller->mouseButton(MouseButton::right, false, 0.5, 0.5);
    controller->wheel(0.5, 0.5, 0, -120);
    controller->key(4, "a", {"shift"}, true);
    // The release carries no text and must arrive as a null "text" in the map.
    controller->key(4, std::nullopt, {"shift"}, false);
    controller->keyCombo("task_manager");
    // Seven is one move, two buttons, one wheel, two keys and one combo.
    ASSERT_TRUE(waitUntil([&] { return native->calls.size() == 7; }));
    // The wheel's integer deltas are expected as the doubles 0.0 and -120.0.
    const std::vector<MethodCall> expected = {
        {"mouseMove", MethodValue::map({{"x", 0.25}, {"y", 0.75}})},
        {"mouseButton", MethodValue::map({{"x", 0.5}, {"y", 0.5}, {"button", "right"}, {"down", true}})},
        {"mouseButton", MethodValue::map({{"x", 0.5}, {"y", 0.5}, {"button", "right"}, {"down", false}})},
        {"wheel", MethodValue::map({{"x", 0.5}, {"y", 0.5}, {"dx", 0.0}, {"dy", -120.0}})},
        {"key",
         MethodValue::map(
             {{"code", std::int32_t{4}}, {"text", "a"}, {"mods", MethodValue::list({"shift"})}, {"down", true}})},
        {"key",
         MethodValue::map(
             {{"code", std::int32_t{4}}, {"text", nullptr}, {"mods", MethodValue::list({"shift"})}, {"down", false}})},
        {"keyCombo", MethodValue::map({{"name", "task_manager"}})},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native->calls[i].method, expected[i].method);
        EXPECT_EQ(native->calls[i].argument, expected[i].argument) << i;
    }

    // Latency from the controller's call to the host's native call, one click at a time.
    std::vector<double> latenciesMs;
    // Forty clicks alternate down (even i) and up (odd i), so the last one, i = 39, releases the
    // button.
    for (int i = 0; i < 40; ++i) {
        const std::size_t before = native->calls.size();
        const qint64 sentAt = clock.nsecsElapsed();
        controller->mouseButton(MouseButton::left, i % 2 == 0, 0.5, 0.5);
        ASSERT_TRUE(waitUntil([&] { return native->calls.size() == before + 1; }));
        // Host stamp minus send stamp, in ns, divided by 1e6: for example 1,250,000 ns gives 1.25
        // ms.
        latenciesMs.push_back(static_cast<double>(callTimes.back() - sentAt) / 1e6);
    }
    // After sorting, index size/2 (20 of 40) is the median and back() is the maximum.
    std::sort(latenciesMs.begin(), latenciesMs.end());

    // Chat both ways.
    controller->sendChat("hello host");
    ASSERT_TRUE(waitUntil([&] { return host.state().chat.size() == 1; }));
    EXPECT_EQ(host.state().chat[0], (ChatMessage{"hello host", false}));
    host.sendChat("hello helper");
    // The controller's list holds its own message and the reply, hence two entries.
    ASSERT_TRUE(waitUntil([&] { return controller->state().chat.size() == 2; }));
    EXPECT_EQ(controller->state().chat[1], (ChatMessage{"hello helper", false}));
    // Only the reply counts as unread.
    EXPECT_EQ(controller->state().unreadChat, 1);

    // The host's screen reaches the controller's renderer.
    EXPECT_TRUE(waitUntil([&] { return !controller->remoteRenderer().frame().isNull(); }, 10s));

    // The session is ended from the host's side, and the controller must learn the reason.
    runTask(host.end("ended_by_host"));
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == SessionPhase::ended; }));
    EXPECT_EQ(controller->state().endReason, "ended_by_host");
    EXPECT_EQ(host.phase(), SessionPhase::ended);

    // Prints the connect time and the latency figures to the test output.
    std::printf(
        "[ figures  ] startAsClient -> connected: %.0f ms; controller call -> host native call: median "
        "%.2f ms, max %.2f ms (%zu clicks)\n",
        static_cast<double>(connectedAt - startedAt) / 1e6, latenciesMs[latenciesMs.size() / 2], latenciesMs.back(),
        latenciesMs.size());
    // Whole milliseconds, truncated.
    RecordProperty("connect_ms", static_cast<int>((connectedAt - startedAt) / 1'000'000));
    // The median is stored in microseconds: 1.25 ms becomes 1250.
    RecordProperty("input_latency_median_us", static_cast<int>(latenciesMs[latenciesMs.size() / 2] * 1000));
}

TEST_F(SessionSliceTest, AScreenshotOfSeveralMessagesArrivesWhole)
{
    // Noise does not compress: a PNG of a few hundred KB, far more than one data-channel message.
    QImage image(480, 270, QImage::Format_RGB32);
    // A fixed seed gives the same image, and so the same PNG, on every run.
    std::mt19937 random(3);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Alpha is forced opaque; only the low 24 random bits are used for the colour.
        for (int x = 0; x < image.width(); ++x) line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    QBuffer buffer(&screenshot);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    // Makes sure the PNG really is large enough to need more than one message.
    ASSERT_GT(screenshot.size(), 300'000);

    auto controller = pair->newController();
    ASSERT_TRUE(pair->startSession(*controller, {R::files}));  // a screenshot needs no right
    std::vector<QByteArray> received;
    QObject::connect(controller.get(), &SessionEngine::screenshotReceived,
                     [&received](const QByteArray& png) { received.push_back(png); });
    controller->requestScreenshot();
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }, 10s));
    // A byte-for-byte match shows the pieces were put back together whole and in order.
    EXPECT_EQ(received.front(), screenshot);
}

TEST_F(SessionSliceTest, AWrongPasswordIsRefusedBadPassword)
{
    auto controller = pair->newController();
    // The refusal is already known when runTask returns, so the phase is checked at once without
    // polling.
    runTask(controller->startAsClient("session", pair->host->id, "wrong!", {R::control}));
    EXPECT_EQ(controller->phase(), SessionPhase::failed);
    EXPECT_EQ(controller->state().errorCode, "bad_password");
    // The password check refused the request, so no host engine was ever made.
    EXPECT_EQ(pair->hostEngine, nullptr);
}

TEST_F(SessionSliceTest, AVanishedControllerEndsTheHostSessionWithNetwork)
{
    // The transport keeps saying "connected" when the peer vanishes; the layer's heartbeat notices. Its
    // silences are shortened here: 1 s to "disconnected", 3 s to "failed".
    pair->host->rtc.silence = {1s, 3s};
    auto controller = pair->newController();
    runTask(controller->startAsClient("session", pair->host->id, pair->sessionPassword, {R::control}));
    ASSERT_TRUE(waitUntil([&] { return pair->hostEngine && live(*controller) && live(*pair->hostEngine); }, 20s));
    std::vector<SessionPhase> hostPhases;
    // Connected after the session is live, so only the transitions caused by the freeze are
    // recorded.
    QObject::connect(pair->hostEngine.get(), &SessionEngine::phaseChanged,
                     [&hostPhases](SessionPhase p) { hostPhases.push_back(p); });

    ASSERT_EQ(pair->controller->rtc.made.size(), 1u);
    ASSERT_TRUE(pair->controller->rtc.made[0]);
    LoopbackRtcFactory::freeze(*pair->controller->rtc.made[0]);  // gone without a word
    ASSERT_TRUE(waitUntil([&] { return pair->hostEngine->phase() == SessionPhase::ended; }, 10s));
    // Exactly these two, in order: reconnecting after the first silence, then ended, with no phase
    // in between.
    EXPECT_EQ(hostPhases, (std::vector{SessionPhase::reconnecting, SessionPhase::ended}));
    // A vanished peer ends the session with "network" as its reason.
    EXPECT_EQ(pair->hostEngine->state().endReason, "network");
}

}  // namespace
}  // namespace pv::test
