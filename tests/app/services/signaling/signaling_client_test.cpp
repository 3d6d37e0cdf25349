/*
 * Exercises the signaling client against an in-process scripted WebSocket server and a manual
 * clock. Every timer (ping interval, registration timeout, reconnect back-off) fires only when a
 * test advances time. The fixture routes debug log lines, status changes and received message
 * types into vectors that the tests compare. connect() runs as a background coroutine through
 * runConnect, whose PendingConnect records either the registered reply or the thrown ErrorMessage.
 * Tests wait for the client's register frame, answer with registered() text, then advance the
 * clock to drive the next step.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QCoreApplication>

#include "app/engine/debug_log.h"
#include "app/engine/manual_clock.h"
#include "app/protocol/error_message.h"
#include "app/protocol/ping_message.h"
#include "app/protocol/pong_message.h"
#include "app/services/signaling/signaling_client.h"
#include "tests/app/services/signaling/scripted_server.h"
#include "tests/app/services/signaling/silent_close_server.h"
#include "tests/support/wait_until.h"

#include <string>
#include <vector>

namespace pv {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Fixed public key and device description; with no token, device_token is serialised as JSON null,
// as the first test checks on the wire.
RegisterMessage registration(std::optional<std::string> token = std::nullopt)
{
    RegisterMessage r;
    r.pubkey = "AAAA";
    r.deviceToken = std::move(token);
    r.device = {"pc", "linux", "12", "0.1"};
    return r;
}

// A registered reply in wire format; the token is pasted in unescaped, so callers pass plain
// tokens without quotes or backslashes.
std::string registered(const std::string& token)
{
    return R"({"t":"registered","pv_id":"123456782","device_token":")" + token + R"("})";
}

// Runs connect() in the background and keeps its outcome.
struct PendingConnect {
    // Set only after connect() has either returned or thrown, so tests wait on this flag rather
    // than on result or error.
    bool done = false;
    std::optional<RegisteredMessage> result;
    std::optional<ErrorMessage> error;
};

// Only ErrorMessage is caught; any other exception leaves done false and the wait on it times out.
QCoro::Task<> runConnect(SignalingClient* client, RegisterMessage r, PendingConnect* out)
{
    try {
        out->result = co_await client->connect(std::move(r));
    } catch (const ErrorMessage& e) {
        out->error = e;
    }
    out->done = true;
}

class SignalingClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the client exists so its first log lines are captured; TearDown clears
        // the sink because the lambda captures this fixture.
        setDebugLogSinkForTests([this](std::string_view line) { log.emplace_back(line); });
        client = std::make_unique<SignalingClient>(QUrl(server.url()), clock);
        // Zero jitter makes each reconnect delay exactly the back-off value asserted below.
        client->setJitterForTests([] { return 0; });
        QObject::connect(client.get(), &SignalingClient::statusChanged,
                         [this](SignalingStatus s) { statuses.push_back(s); });
        QObject::connect(client.get(), &SignalingClient::messageReceived,
                         [this](std::shared_ptr<const SignalingMessage> m) { messages.emplace_back(m->type()); });
    }
    void TearDown() override { setDebugLogSinkForTests({}); }

    bool logged(std::string_view prefix) const
    {
        // rfind from position 0 matches only at the start of a line, so this is a prefix test.
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Connects and answers the registration.
    void connectRegistered(const std::string& token = "tok-1")
    {
        // The task lives in the fixture so the coroutine outlives this helper. The reply is sent
        // only once the register frame has arrived, when the client is open and waiting for it.
        task = runConnect(client.get(), registration(), &pending);
        ASSERT_TRUE(waitUntil([&] { return !server.received.empty(); }));
        server.sendText(registered(token));
        ASSERT_TRUE(waitUntil([&] { return pending.done; }));
        ASSERT_TRUE(pending.result);
    }

    test::ScriptedServer server;
    ManualClock clock;
    std::unique_ptr<SignalingClient> client;
    std::vector<SignalingStatus> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    PendingConnect pending;
    QCoro::Task<> task;
};

TEST_F(SignalingClientTest, RegistersKeepsTheNewTokenAndPingsEveryTwentySeconds)
{
    connectRegistered("tok-1");
    EXPECT_EQ(pending.result->pvId, "123456782");
    EXPECT_EQ(client->status(), SignalingStatus::connected);
    EXPECT_EQ(statuses, (std::vector{SignalingStatus::connecting, SignalingStatus::connected}));
    EXPECT_EQ(messages, std::vector<std::string>{"registered"});
    // The token is null because registration() was called without one.
    EXPECT_EQ(server.received.front().rfind(R"({"t":"register","pubkey":"AAAA","device_token":null)", 0), 0u);

    // 19 s after registration only the register frame has gone out; the 20th second triggers the
    // first ping.
    clock.advance(19s);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.received.size(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[1], R"({"t":"ping"})");

    // The next connection presents the token the service issued.
    server.closeCurrent();
    ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::disconnected; }));
    // 1001 is the going-away code used by closeCurrent, and its reason "bye" is logged with it.
    EXPECT_TRUE(logged("signaling closed: url=" + server.url().toStdString() + " code=1001 reason=bye error=null"));
    // After a server close the reconnect waits the initial 1 s back-off.
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 3; }));
    EXPECT_NE(server.received[2].find(R"("device_token":"tok-1")"), std::string::npos);
}

TEST_F(SignalingClientTest, TimesOutAfterFifteenSecondsButALateRegistrationStillCounts)
{
    task = runConnect(client.get(), registration(), &pending);
    ASSERT_TRUE(waitUntil([&] { return !server.received.empty(); }));
    // At 14999 ms connect is still pending; the 15000th millisecond fires the registration
    // timeout.
    clock.advance(14999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending.done);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code, "timeout");
    EXPECT_EQ(pending.error->message, "signaling timeout");
    EXPECT_EQ(client->status(), SignalingStatus::connecting);  // the socket stays

    // The connect already threw, yet a late registered reply still moves the client to connected
    // and replaces lastRegistered.
    server.sendText(registered("late"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::connected; }));
    EXPECT_EQ(messages, std::vector<std::string>{"registered"});
    EXPECT_EQ(client->lastRegistered()->deviceToken, "late");
}

TEST_F(SignalingClientTest, ServiceErrorWithoutRequestFailsTheConnectAndKeepsTheSocket)
{
    task = runConnect(client.get(), registration(), &pending);
    ASSERT_TRUE(waitUntil([&] { return !server.received.empty(); }));
    // An error with no req field answers the pending registration and fails connect(). The one
    // with req is not tied to it. Both reach messages, but only the first sets pending.error.
    server.sendText(R"({"t":"error","code":"bad_request","message":"pubkey"})");
    server.sendText(R"({"t":"error","req":"r1","code":"host_offline"})");
    ASSERT_TRUE(waitUntil([&] { return pending.done && messages.size() == 2; }));
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code, "bad_request");
    EXPECT_EQ(client->status(), SignalingStatus::connecting);
}

TEST_F(SignalingClientTest, BackOffDoublesUpToThirtySecondsAndResetsOnRegistration)
{
    // Every accept is closed at once, so the first connect fails with "closed" and each reconnect
    // fails too.
    server.closeOnAccept = true;
    task = runConnect(client.get(), registration(), &pending);
    ASSERT_TRUE(waitUntil([&] { return pending.done; }));
    EXPECT_EQ(pending.error->code, "closed");

    // Expected delays in seconds, doubling from 1 and capped at 30. For each, the test advances to
    // 1 ms short of the delay and expects no new connection, then advances the last millisecond
    // and expects one. For example, the third wait is 3999 ms with no attempt, then 4000 ms with
    // one.
    for (int expected : {1, 2, 4, 8, 16, 30, 30}) {
        const int before = server.connections;
        clock.advance(std::chrono::milliseconds(expected * 1000 - 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(server.connections, before) << "too early for a " << expected << " s delay";
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return server.connections == before + 1; })) << expected;
        ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::disconnected; }));
    }
    EXPECT_TRUE(logged("reconnect failed: "));

    // Accepting again: after the capped 30 s delay the client reconnects and registers, and the
    // registered reply resets the back-off to 1 s.
    server.closeOnAccept = false;
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::connecting && !server.received.empty(); }));
    server.sendText(registered("t"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::connected; }));
    EXPECT_EQ(client->backoffSecondsForTests(), 1);
}

TEST_F(SignalingClientTest, NoReconnectAfterCloseUntilTheNextConnect)
{
    connectRegistered();
    bool closed = false;
    // close() runs as its own coroutine so the test can wait on the flag while the event loop
    // carries the close through.
    auto closing = [](SignalingClient* c, bool* done) -> QCoro::Task<> {
        co_await c->close();
        *done = true;
    }(client.get(), &closed);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(client->status(), SignalingStatus::disconnected);
    const int connections = server.connections;
    // Two minutes covers the 30 s cap several times. No new connection and no active timer show
    // that close() stopped reconnecting.
    clock.advance(120s);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, connections);
    EXPECT_EQ(clock.activeTimers(), 0);

    // Reset so the new connect's outcome is not mixed with the first one's.
    pending = {};
    task = runConnect(client.get(), registration(), &pending);
    ASSERT_TRUE(waitUntil([&] { return server.connections == connections + 1; }));
}

TEST_F(SignalingClientTest, UndecodableFramesAreDroppedAndTheConnectionStays)
{
    connectRegistered();
    // Text that is not JSON and a non-string type are both logged and dropped. Only the pong adds
    // to messages, after registered.
    server.sendText("not json");
    server.sendText(R"({"t":5})");
    server.sendText(R"({"t":"pong","ts":12})");
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages.back(), "pong");
    EXPECT_TRUE(logged("signaling decode error: "));
    EXPECT_EQ(client->status(), SignalingStatus::connected);
}

TEST_F(SignalingClientTest, SendingWithoutSocketIsLoggedAndUpdatesWaitForTheNextOpen)
{
    // No socket yet: the message is dropped and a log line names its type.
    client->send(PongMessage());
    EXPECT_TRUE(logged("signaling send while disconnected: pong"));

    client->subscribePresence({});  // nothing, not even a log line
    // The one line is the send log above; the empty subscription added none.
    EXPECT_EQ(log.size(), 1u);

    // While connecting, an update is only stored; the open sends the stored one.
    server.closeOnAccept = true;
    // The first attempt fails, leaving the client waiting to reconnect with no open socket.
    task = runConnect(client.get(), registration("old"), &pending);
    ASSERT_TRUE(waitUntil([&] { return pending.done; }));
    RegisterMessage changed = registration();
    changed.acceptsIncoming = false;
    // Only stored for now. The register sent after the 1 s back-off carries the new
    // accepts_incoming value, yet keeps the token "old" from the original registration.
    client->updateRegistration(changed);
    server.closeOnAccept = false;
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return !server.received.empty(); }));
    const std::string& sent = server.received.front();
    EXPECT_NE(sent.find(R"("device_token":"old")"), std::string::npos);
    EXPECT_NE(sent.find(R"("accepts_incoming":false)"), std::string::npos);

    server.sendText(registered("new"));
    ASSERT_TRUE(waitUntil([&] { return client->status() == SignalingStatus::connected; }));
    // Once connected, a subscription is sent at once as a presence_sub frame.
    client->subscribePresence({"123456782"});
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[1], R"({"t":"presence_sub","ids":["123456782"]})");
}

TEST(SignalingClientRestart, AConnectMadeWhileACloseWaitsKeepsItsConnection)
{
    // The first socket's peer takes no more data, so its close frame stays queued and close() is still
    // waiting when connect() opens the second socket; when the first finally goes, the second must
    // stay usable.
    test::SilentCloseServer server(registered("tok"));
    ManualClock clock;
    std::vector<std::string> log;
    setDebugLogSinkForTests([&](std::string_view l) { log.emplace_back(l); });
    SignalingClient client(QUrl(server.url()), clock);
    PendingConnect first;
    auto connecting = runConnect(&client, registration(), &first);
    ASSERT_TRUE(waitUntil([&] { return first.done; }));
    ASSERT_TRUE(first.result);

    // From here connection 0 takes no more data, so the large subscription fills the buffers and
    // the close frame queues behind it.
    server.stall(0);
    client.subscribePresence(std::vector<std::string>(700'000, "123456782"));  // about 8 MB queued
    bool closed = false;
    auto closing = [](SignalingClient* c, bool* done) -> QCoro::Task<> {
        co_await c->close();
        *done = true;
    }(&client, &closed);
    PendingConnect second;
    // connect() while close() is still pending must open a second socket and register on it.
    auto reconnecting = runConnect(&client, registration(), &second);
    ASSERT_TRUE(waitUntil([&] { return second.done; }));
    ASSERT_TRUE(second.result);
    EXPECT_FALSE(closed);

    // Aborting connection 0 lets the pending close() finish; the client must stay connected on the
    // second socket.
    server.drop(0);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(client.status(), SignalingStatus::connected);
    ASSERT_EQ(server.connections(), 2);
    // A ping sent after the close must reach connection 1, seen as its byte count growing, and
    // nothing may log a send while disconnected.
    const qint64 before = server.bytesAfterHandshake[1];
    client.send(PingMessage());
    EXPECT_TRUE(waitUntil([&] { return server.bytesAfterHandshake[1] > before; }));
    for (const auto& line : log) EXPECT_EQ(line.find("send while disconnected"), std::string::npos) << line;
    setDebugLogSinkForTests({});
    client.dispose();
}

TEST(SignalingClientUrl, PlainSocketsOnlyTowardsThisMachine)
{
    ManualClock clock;
    std::vector<std::string> log;
    setDebugLogSinkForTests([&](std::string_view l) { log.emplace_back(l); });
    SignalingClient client(QUrl(QStringLiteral("ws://peraview.example/v1/ws")), clock);
    PendingConnect pending;
    auto task = runConnect(&client, registration(), &pending);
    EXPECT_TRUE(waitUntil([&] { return pending.done; }));
    ASSERT_TRUE(pending.error);
    EXPECT_NE(pending.error->message.find("neither secure nor on this machine"), std::string::npos);
    setDebugLogSinkForTests({});
    client.dispose();
}

}  // namespace
}  // namespace pv
