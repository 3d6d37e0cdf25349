// Media of a whole session through the real peraview-server and real webrtcbin peers on loopback: the
// statistics both sides compute, the controller's camera reaching the host, and a session relayed by
// a real coturn.
#include "tests/app/services/session/integration/session_pair.h"

#include "tests/app/services/webrtc/coturn.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/network_namespace.h"
#include "tests/support/run_task.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using R = SessionRight;

// Whether this process sits in a network namespace of its own with loopback only (run-isolated
// --netns), where shaping "lo" touches nothing else, and may change it.
bool privateLoopbackOnly()
{
    const std::vector<NetworkDevice> devices = networkDevices();
    return devices.size() == 1 && devices.front().name == "lo" && canShapeLinks();
}

// A rate-limited loopback (tc tbf, a 50-ms queue) that also drops a share of UDP at random (nftables),
// undone when it goes.
struct ImpairedLink {
    ImpairedLink(const char* rate, int lossPercent)
    {
        const std::string shape = std::string("tc qdisc add dev lo root tbf rate ") + rate + " burst 32kbit latency 50ms";
        const std::string drop = "nft add table inet pv_impair && nft add chain inet pv_impair out "
                                 "'{ type filter hook output priority 0; }' && nft add rule inet pv_impair out "
                                 "meta l4proto udp numgen random mod 100 '<' " +
                                 std::to_string(lossPercent) + " drop";
        ok = std::system(shape.c_str()) == 0 && std::system(drop.c_str()) == 0;
    }
    ~ImpairedLink()
    {
        const int status = std::system("tc qdisc del dev lo root 2>/dev/null; nft delete table inet pv_impair 2>/dev/null");
        (void)status;  // nothing more to undo
    }
    bool ok = false;
};

// The host's latest "send rate N kbit/s" line, as N.
std::optional<int> lastSendRate(const std::vector<std::string>& lines)
{
    const std::string prefix = "peraview: send rate ";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->starts_with(prefix)) return std::atoi(it->c_str() + prefix.size());
    return std::nullopt;
}

// Every "send rate" line, for a failure's message.
std::string sendRates(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        if (line.find("send rate ") != std::string::npos) out += line + "\n";
    return out;
}

class SessionMediaIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDir("pv-session-media"); }
    void TearDown() override
    {
        controller.reset();
        pair.reset();
        fs::remove_all(dir);
    }

    // Starts the service (with these extra arguments), registers both sides and connects a session.
    void connect(std::vector<std::string> serverArgs = {}, bool relayOnly = false)
    {
        pair = std::make_unique<SessionPair>(dir, SessionPair::testMedia(), std::move(serverArgs));
        pair->controller->rtc.relayOnly = relayOnly;
        pair->host->rtc.relayOnly = relayOnly;
        ASSERT_TRUE(pair->start()) << pair->server->logText();
        controller = pair->newController();
        ASSERT_TRUE(pair->startSession(*controller, {R::control}))
            << "controller " << sessionPhaseName(controller->phase()) << " " << controller->state().errorCode;
    }

    static bool live(const SessionEngine& e) { return e.phase() == SessionPhase::connected && e.state().controlOpen; }
    // Figures with a picture, a frame rate, a bitrate and a codec.
    static bool flowing(const SessionStats& s)
    {
        return s.width > 0 && s.height > 0 && s.fps > 0 && s.kbps > 0 && !s.codec.empty() &&
               s.transport != Transport::unknown;
    }
    static void print(const char* side, const SessionStats& s)
    {
        std::printf("[ figures  ] %s: %lldx%lld %lld fps %lld kbit/s %s %s rtt %lld ms\n", side,
                    static_cast<long long>(s.width), static_cast<long long>(s.height), static_cast<long long>(s.fps),
                    static_cast<long long>(s.kbps), s.codec.c_str(), std::string(transportName(s.transport)).c_str(),
                    static_cast<long long>(s.rttMs));
    }

    fs::path dir;
    std::unique_ptr<SessionPair> pair;
    std::unique_ptr<SessionEngine> controller;
};

TEST_F(SessionMediaIntegrationTest, BothSidesReportTheVideoTheyReceiveAndSendOverADirectPath)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SessionEngine& host = *pair->hostEngine;
    // The figures are refreshed every second; the first ones may still show the start (a slow first
    // heartbeat on a busy machine), so wait until both sides show the running session.
    const auto right = [](const SessionStats& s) {
        return flowing(s) && s.transport == Transport::p2p && s.codec == "H264" && s.width == 1280 && s.height == 720 &&
               s.rttMs < 500;
    };
    const bool shown = waitUntil([&] { return right(controller->state().stats) && right(host.state().stats); }, 15s);
    print("controller", controller->state().stats);
    print("host", host.state().stats);
    EXPECT_TRUE(shown);
}

TEST_F(SessionMediaIntegrationTest, TheControllersCameraReachesTheHostAndGoesAgain)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SessionEngine& host = *pair->hostEngine;
    EXPECT_EQ(runTask(controller->toggleCamera()), std::nullopt);
    EXPECT_TRUE(controller->state().cameraOn);
    ASSERT_TRUE(waitUntil([&] { return !host.cameraRenderer().frame().isNull(); }, 10s));
    EXPECT_EQ(host.cameraRenderer().frameSize(), QSize(640, 480));
    // The screen still flows, and the session stays up.
    const QImage before = controller->remoteRenderer().frame();
    EXPECT_TRUE(waitUntil([&] { return controller->remoteRenderer().frame() != before; }, 5s));
    EXPECT_TRUE(live(*controller) && live(host));
    // Each side's figures still describe the screen: the controller the one it receives, the host the
    // one it sends, though both now also carry the camera the other way.
    int polls = 0;
    QObject::connect(&host, &SessionEngine::changed, [&polls] { ++polls; });
    ASSERT_TRUE(waitUntil([&] { return polls >= 3; }, 10s));
    print("controller (camera on)", controller->state().stats);
    print("host (camera on)", host.state().stats);
    for (const SessionEngine* side : {controller.get(), &host}) {
        EXPECT_EQ(side->state().stats.width, 1280);
        EXPECT_EQ(side->state().stats.height, 720);
        EXPECT_GT(side->state().stats.kbps, 0);
    }

    EXPECT_EQ(runTask(controller->toggleCamera()), std::nullopt);
    EXPECT_FALSE(controller->state().cameraOn);
    EXPECT_TRUE(waitUntil([&] { return host.cameraRenderer().frame().isNull(); }, 10s));
    // The renegotiation completes (the host's answer is applied) and the session goes on.
    polls = 0;
    ASSERT_TRUE(waitUntil([&] { return polls >= 2; }, 10s));
    EXPECT_TRUE(live(*controller) && live(host));
}

TEST_F(SessionMediaIntegrationTest, ARelayedSessionReportsRelayOnBothSides)
{
    Coturn turn;
    ASSERT_TRUE(turn.started()) << "turnserver did not start";
    ASSERT_NO_FATAL_FAILURE(connect({"--turn", turn.url(), "--turn-secret", turn.secret()}, true));
    SessionEngine& host = *pair->hostEngine;
    ASSERT_TRUE(waitUntil([&] { return flowing(controller->state().stats) && flowing(host.state().stats); }, 10s));
    print("controller (relay)", controller->state().stats);
    print("host (relay)", host.state().stats);
    EXPECT_EQ(controller->state().stats.transport, Transport::relay);
    EXPECT_EQ(host.state().stats.transport, Transport::relay);
}

// On a link limited to 1 Mbit/s that loses a tenth of its UDP, the host's encoder comes down from the
// balanced mode's 12 Mbit/s; once the link is free again it climbs back to the top. The test picture
// needs about 1 Mbit/s and the loss is read from the sound's report on the same transport (10 % random
// loss reads as 0 to 20 % per report), so the rate swings below half the top rather than resting at the
// floor; glass_to_glass_bench impaired measures settling on a real picture.
TEST_F(SessionMediaIntegrationTest, TheHostsBitrateGoesDownOnAnImpairedLinkAndBackUpAfter)
{
    if (!privateLoopbackOnly()) GTEST_SKIP() << "needs root in a network namespace with loopback only, tc and nft";
    DebugLogCapture logs;
    ASSERT_NO_FATAL_FAILURE(connect());
    SessionEngine& host = *pair->hostEngine;
    ASSERT_TRUE(waitUntil([&] { return flowing(host.state().stats); }, 15s));

    QElapsedTimer timer;
    std::optional<ImpairedLink> link(std::in_place, "1mbit", 10);
    ASSERT_TRUE(link->ok);
    timer.start();
    const bool down = waitUntil([&] { return lastSendRate(logs.lines).value_or(12'000) <= 6'000; }, 20s);
    std::printf("[ figures  ] down to half the top or less after %.1f s\n", static_cast<double>(timer.elapsed()) / 1000);
    EXPECT_TRUE(down) << sendRates(logs.lines);

    link.reset();
    timer.restart();
    const bool up = waitUntil([&] { return lastSendRate(logs.lines) == 12'000; }, 40s);
    std::printf("[ figures  ] back to 12 Mbit/s after %.1f s\n", static_cast<double>(timer.elapsed()) / 1000);
    EXPECT_TRUE(up) << sendRates(logs.lines);
    EXPECT_EQ(host.phase(), SessionPhase::connected);
}

}  // namespace
}  // namespace pv::test
