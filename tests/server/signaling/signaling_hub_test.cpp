/*
 * Runs SignalingHub against an in-memory SQLite device and account store, a fake clock and fake
 * connections that collect what the hub sends. Tests open sockets, register them with the same
 * "register" frame a client sends, then drive connect, answer, relay, bye, presence and ping
 * frames and read each socket's answers with only(). Store work runs inline, so each frame is
 * handled before onText returns, and the fake clock with hub_.sweep() drives expiry. The limits
 * are lowered so rate and cap cases need few frames.
 */
#include "server/signaling/signaling_hub.h"

#include "app/services/crypto/crypto_service.h"
#include "app/services/ids/pv_ids.h"
#include "app/util/base64.h"
#include "app/util/date_time.h"
#include "server/store/sqlite_account_store.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_device_store.h"
#include "tests/server/support/fake_connection.h"
#include "tests/server/support/fake_server_clock.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

std::string key(std::uint8_t fill)
{
    return base64::encode(Bytes(32, fill));
}

class SignalingHubTest : public ::testing::Test {
protected:
    // log_ is declared after logLines and before hub_, so its sink can append to logLines and the
    // hub receives a log that is already built. Debug level captures every line, which the
    // shutdown test scans for secrets.
    SignalingHubTest()
        : log_(LogLevel::debug, [this](std::string_view line) { logLines.emplace_back(line); }),
          hub_(store, trust, clock,
               IceServers({"stun:stun.example.test:3478"}, {"turn:turn.example.test:3478?transport=udp"}, "turn-secret",
                          std::chrono::seconds(86400)),
               limits(), metrics, log_, storeWork)
    {
    }

    // These numbers drive the tests: 50 pings pass at once, the 51st is refused, and 100 ms later
    // one more passes at 10 a second. A presence list keeps at most 3 IDs.
    static SignalingHub::Limits limits()
    {
        SignalingHub::Limits l;
        l.messagesPerSecond = 10;
        l.messageBurst = 50;
        l.maxPresenceIds = 3;
        return l;
    }

    std::shared_ptr<FakeConnection> open()
    {
        auto c = std::make_shared<FakeConnection>(++nextId_);
        hub_.onOpen(c);
        return c;
    }

    // The store runs inline here: a frame is done with, or resumed, before onText returns.
    void send(const std::shared_ptr<FakeConnection>& c, const Json& message)
    {
        // resumes is read before the call, so the check counts only the resume this frame caused.
        const int before = c->resumes;
        // A false return means the frame went to store work. With InlineRunner that work, and the
        // resume that ends it, has already run.
        if (!hub_.onText(c, message.dump())) {
            EXPECT_EQ(c->resumes, before + 1) << message.dump();
        }
    }

    Json registerMessage(const std::string& pubkey, Json token = nullptr, const std::string& hardwareId = "")
    {
        Json m = {{"t", "register"},
                  {"pubkey", pubkey},
                  {"device_token", token},
                  {"device", {{"name", "Desk"}, {"platform", "linux"}, {"os_version", "12"}, {"app_version", "1.0"}}},
                  {"accepts_incoming", true},
                  {"trusted", false}};
        // An empty hardwareId leaves the field out of the frame entirely.
        if (!hardwareId.empty()) m["hardware_id"] = hardwareId;
        return m;
    }

    // Registers and returns the "registered" answer.
    Json registerOn(const std::shared_ptr<FakeConnection>& c, const std::string& pubkey, Json token = nullptr,
                    const std::string& hardwareId = "")
    {
        send(c, registerMessage(pubkey, token, hardwareId));
        auto frames = c->take();
        EXPECT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames.at(0)["t"], "registered");
        return frames.at(0);
    }

    // A registered device on its own socket.
    struct Device {
        std::shared_ptr<FakeConnection> conn;
        std::string id;
        std::string pubkey;
    };
    Device device(std::uint8_t keyFill)
    {
        // Different fills give different keys, and a register with no token makes a new device, so
        // each call gives a separate device.
        Device d{open(), "", key(keyFill)};
        d.id = registerOn(d.conn, d.pubkey)["pv_id"];
        return d;
    }

    Json connect(const std::string& req, const std::string& hostId, const std::string& kind = "session")
    {
        // The "from" pv_id and pubkey claim another identity; ConnectStampsTheSendersIdentity
        // shows the hub replaces both with the sender's registered values. A "trusted" auth
        // carries an empty proof.
        return {
            {"t", "connect"},
            {"req", req},
            {"host_id", hostId},
            {"from",
             {{"pv_id", "999999999"},
              {"name", "Alice"},
              {"initials", "A"},
              {"pubkey", key(0xEE)},
              {"platform", "linux"}}},
            {"rights", {"control", "files"}},
            {"auth",
             {{"kind", kind}, {"nonce", base64::encode(Bytes(16, 1))}, {"proof", kind == "trusted" ? "" : key(2)}}}};
    }

    static Json only(const std::shared_ptr<FakeConnection>& c)
    {
        auto frames = c->take();
        // On failure the message shows the last frame received, or "none".
        EXPECT_EQ(frames.size(), 1u) << (frames.empty() ? std::string("none") : frames.back().dump());
        // Returns a null Json when nothing came, so back() is never called on an empty list.
        return frames.empty() ? Json() : frames.back();
    }

    // A request from the controller that the host has received.
    void pendingRequest(const std::string& req, Device& controller, Device& host)
    {
        send(controller.conn, connect(req, host.id));
        // An ASSERT here ends only this helper; the calling test keeps running after a failure.
        ASSERT_EQ(only(host.conn)["t"], "incoming");
    }

    // A request that the host accepted.
    void acceptedRequest(const std::string& req, Device& controller, Device& host)
    {
        send(controller.conn, connect(req, host.id));
        ASSERT_EQ(only(host.conn)["t"], "incoming");
        send(host.conn, {{"t", "answer"},
                         {"req", req},
                         {"accepted", true},
                         {"rights", {"control"}},
                         {"reason", nullptr},
                         {"host_pubkey", host.pubkey}});
        // The controller's answer is consumed here, so later only() calls see only new frames.
        ASSERT_EQ(only(controller.conn)["t"], "answer");
    }

    SqliteDatabase db{":memory:"};
    SqliteDeviceStore store{db};
    SqliteAccountStore accounts{db};
    TrustPolicy trust{store, accounts};
    FakeServerClock clock;
    Metrics metrics;
    std::vector<std::string> logLines;
    ServerLog log_;
    InlineRunner storeWork;
    SignalingHub hub_;
    std::uint64_t nextId_ = 0;
};

TEST_F(SignalingHubTest, NewDeviceGetsValidIdTokenAndIceServers)
{
    auto c = open();
    const Json r = registerOn(c, key(1));
    const std::string id = r["pv_id"];
    EXPECT_TRUE(PvIds::isValid(id));
    EXPECT_FALSE(r["device_token"].get<std::string>().empty());
    // The fake clock keeps expires_at and the TURN user name the same on every run. The credential
    // is recomputed with turnPassword from the same secret and user name.
    EXPECT_EQ(r["expires_at"], "2023-11-15T22:13:20.000Z");
    EXPECT_EQ(r["linked"], false);
    EXPECT_EQ(r["trusted"], false);
    EXPECT_EQ(r["trusted_reason"], "account_required");

    const Json& servers = r["ice"]["iceServers"];
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0], Json({{"urls", {"stun:stun.example.test:3478"}}}));
    const std::string user = servers[1]["username"];
    // The TURN user name ends with a colon and the device's own ID.
    EXPECT_EQ(user, "1700086400:" + id);
    EXPECT_EQ(servers[1]["credential"], IceServers::turnPassword("turn-secret", user));

    // Only the token's digest is kept.
    const auto stored = store.findById(id);
    ASSERT_TRUE(stored);
    // The stored hash equals the SHA-256 hex of the token handed to the client.
    EXPECT_EQ(stored->tokenHash, CryptoService().sha256Hex(toBytes(r["device_token"].get<std::string>())));
    EXPECT_EQ(stored->pubkey, key(1));
    EXPECT_EQ(stored->name, "Desk");
}

TEST(IceServersTest, TurnPasswordIsBase64OfHmacSha1)
{
    // A fixed expected value for one secret and user name, so any change in how the password is
    // made shows up here.
    EXPECT_EQ(IceServers::turnPassword("turn-secret", "1700086400:123456789"), "yHqsnoqkNYdR4/7roTbap1mNWek=");
    // With no STUN or TURN servers configured, forDevice lists nothing.
    EXPECT_TRUE(IceServers({}, {}, "", std::chrono::seconds(60)).forDevice("123456789", 0).iceServers.empty());
}

TEST_F(SignalingHubTest, KnownTokenKeepsIdAndToken)
{
    auto first = open();
    const Json r1 = registerOn(first, key(1));
    // The first socket is closed before the second registers, so this tests reuse of the token,
    // not replacement of a socket.
    hub_.onClose(*first);

    auto second = open();
    const Json r2 = registerOn(second, key(2), r1["device_token"]);
    EXPECT_EQ(r2["pv_id"], r1["pv_id"]);
    EXPECT_EQ(r2["device_token"], r1["device_token"]);
    // The ID and token stay, but the record takes the key sent with the latest registration.
    EXPECT_EQ(store.findById(r1["pv_id"].get<std::string>())->pubkey, key(2));
}

TEST_F(SignalingHubTest, HardwareIdKeepsIdWithNewTokenAndRevokesTheOldOne)
{
    auto a = open();
    const Json r1 = registerOn(a, key(1), nullptr, "hw-1");
    hub_.onClose(*a);

    auto b = open();
    // An unknown token falls back to the hardware ID: the ID is kept, a new token is issued, and
    // the old token stops working.
    const Json r2 = registerOn(b, key(3), "unknown-token", "hw-1");
    EXPECT_EQ(r2["pv_id"], r1["pv_id"]);
    EXPECT_NE(r2["device_token"], r1["device_token"]);
    hub_.onClose(*b);

    // The old token is no longer known: without a hardware ID it gets a fresh device.
    auto c = open();
    EXPECT_NE(registerOn(c, key(1), r1["device_token"])["pv_id"], r1["pv_id"]);
    // No hardware ID: every tokenless registration is a new device.
    auto d = open();
    auto e = open();
    EXPECT_NE(registerOn(d, key(4))["pv_id"], registerOn(e, key(5))["pv_id"]);
}

TEST_F(SignalingHubTest, BadPubkeyIsRefusedWithoutReq)
{
    // Empty text, text that is not base64, and keys of 31 and 33 bytes: only a base64 key of
    // exactly 32 bytes is accepted.
    for (const std::string& bad :
         std::vector<std::string>{"", "not base64!", base64::encode(Bytes(31, 1)), base64::encode(Bytes(33, 1))}) {
        auto c = open();
        send(c, registerMessage(bad));
        const Json e = only(c);
        EXPECT_EQ(e["t"], "error") << bad;
        EXPECT_EQ(e["code"], "bad_request");
        // Register frames carry no req, so the error has req null; the socket stays open and
        // nothing is stored.
        EXPECT_TRUE(e["req"].is_null());
        EXPECT_FALSE(c->closeCode);
    }
    EXPECT_EQ(store.deviceCount(), 0);
}

TEST_F(SignalingHubTest, RegisterAgainOnSameSocketUpdatesTheRecord)
{
    auto c = open();
    const Json r1 = registerOn(c, key(1));
    Json again = registerMessage(key(1), r1["device_token"]);
    again["accepts_incoming"] = false;
    again["device"]["name"] = "Renamed";
    // Registering again on the same socket with its token updates accepts_incoming and the name,
    // and keeps the ID.
    send(c, again);
    const Json r2 = only(c);
    EXPECT_EQ(r2["t"], "registered");
    EXPECT_EQ(r2["pv_id"], r1["pv_id"]);
    const auto stored = store.findById(r1["pv_id"].get<std::string>());
    EXPECT_FALSE(stored->acceptsIncoming);
    EXPECT_EQ(stored->name, "Renamed");
}

TEST_F(SignalingHubTest, SecondSocketReplacesTheFirst)
{
    Device controller = device(2);
    auto first = open();
    const Json r = registerOn(first, key(1));
    const std::string hostId = r["pv_id"];
    Device watcher = device(3);
    send(watcher.conn, {{"t", "presence_sub"}, {"ids", {hostId}}});
    watcher.conn->take();

    auto second = open();
    EXPECT_EQ(registerOn(second, key(1), r["device_token"])["pv_id"], hostId);
    // When the same device registers on a new socket, the older socket is closed with 4000 and the
    // reason "replaced".
    EXPECT_EQ(first->closeCode, 4000);
    EXPECT_EQ(first->closeReason, "replaced");

    // Routing goes to the new socket; the old socket's close does not take the device offline and
    // the old socket speaks for nobody any more.
    send(controller.conn, connect("r-1", hostId));
    // The connect sent after the replacement reaches the new socket, not the old one.
    EXPECT_EQ(only(second)["t"], "incoming");
    send(first, connect("r-2", controller.id));
    EXPECT_EQ(only(first)["code"], "not_registered");
    // Closing the replaced socket sends no presence push and leaves three registered devices:
    // controller, host and watcher.
    hub_.onClose(*first);
    EXPECT_TRUE(watcher.conn->frames.empty());
    EXPECT_EQ(hub_.gauges().registeredDevices, 3);
}

TEST_F(SignalingHubTest, PingAnswersServerTime)
{
    auto c = open();
    send(c, {{"t", "ping"}});
    // ts is the fake clock's wall time, so the whole answer is known in advance.
    EXPECT_EQ(only(c), Json({{"t", "pong"}, {"ts", clock.wall}}));
}

TEST_F(SignalingHubTest, UndecodableFramesAreRefusedAndUnknownTagsIgnored)
{
    auto c = open();
    // All four get bad_request with req null: invalid JSON, a JSON array, a tag that is not a
    // string, and a req that is not a string on a known tag.
    for (const std::string frame : {"not json", "[1,2]", R"({"t":5})", R"({"t":"connect","req":7})"}) {
        hub_.onText(c, frame);
        const Json e = only(c);
        EXPECT_EQ(e["code"], "bad_request") << frame;
        EXPECT_TRUE(e["req"].is_null());
    }
    // An unknown tag or a missing tag gets no answer at all, and the socket stays open.
    hub_.onText(c, R"({"t":"hello","x":1})");
    hub_.onText(c, R"({"x":1})");
    EXPECT_TRUE(c->frames.empty());
    EXPECT_FALSE(c->closeCode);
}

TEST_F(SignalingHubTest, ConnectStampsTheSendersIdentity)
{
    Device host = device(1);
    Device controller = device(2);
    send(controller.conn, connect("r-1", host.id));
    // The controller gets nothing back when the request is delivered.
    EXPECT_TRUE(controller.conn->frames.empty());
    const Json incoming = only(host.conn);
    EXPECT_EQ(incoming["t"], "incoming");
    EXPECT_EQ(incoming["req"], "r-1");
    // The claimed ID and key were replaced by the sender's registered ones, while name, initials
    // and platform pass through unchanged.
    EXPECT_EQ(incoming["from"]["pv_id"], controller.id);
    EXPECT_EQ(incoming["from"]["pubkey"], controller.pubkey);
    EXPECT_EQ(incoming["from"]["name"], "Alice");
    EXPECT_EQ(incoming["from"]["initials"], "A");
    EXPECT_EQ(incoming["from"]["platform"], "linux");
    EXPECT_EQ(incoming["rights"], Json({"control", "files"}));
    EXPECT_EQ(incoming["auth"]["kind"], "session");
    EXPECT_EQ(incoming["expires_in"], 60);
}

TEST_F(SignalingHubTest, ConnectErrors)
{
    Device host = device(1);
    Device controller = device(2);
    Device offline = device(3);
    hub_.onClose(*offline.conn);
    std::string unknown = PvIds::generate();

    struct Case {
        const char* name;
        Json message;
        const char* code;
    };
    // The host ID must be the bare digit string with a valid check digit and must have been
    // issued. Eight digits, a changed ninth digit, the formatted form and a never-issued ID all
    // give unknown_host. For example, a last digit 5 becomes 6 and no longer fits. An issued
    // device whose socket closed gives host_offline. A "trusted" connect while neither device is
    // linked gives not_trusted.
    const Case cases[] = {
        {"malformed host", connect("r-a", "12345678"), "unknown_host"},
        {"bad check digit", connect("r-b", host.id.substr(0, 8) + char('0' + (host.id[8] - '0' + 1) % 10)),
         "unknown_host"},
        {"formatted host", connect("r-c", PvIds::format(host.id)), "unknown_host"},
        {"never issued", connect("r-d", unknown), "unknown_host"},
        {"offline", connect("r-e", offline.id), "host_offline"},
        {"trusted without account", connect("r-f", host.id, "trusted"), "not_trusted"},
    };
    for (const Case& c : cases) {
        send(controller.conn, c.message);
        const Json e = only(controller.conn);
        EXPECT_EQ(e["t"], "error") << c.name;
        EXPECT_EQ(e["code"], c.code) << c.name;
        // Each error echoes the request's req.
        EXPECT_EQ(e["req"], c.message["req"]) << c.name;
    }
    EXPECT_TRUE(host.conn->frames.empty());

    // A request ID cannot be taken twice, and a missing one names no request.
    pendingRequest("r-g", controller, host);
    // r-g is still pending, so a second connect with the same req is bad_request.
    send(controller.conn, connect("r-g", host.id));
    EXPECT_EQ(only(controller.conn)["code"], "bad_request");
    send(controller.conn, connect("", host.id));
    // An empty req names no request, so the error carries req null.
    EXPECT_TRUE(only(controller.conn)["req"].is_null());

    // Only a registered socket may ask.
    auto anonymous = open();
    send(anonymous, connect("r-h", host.id));
    EXPECT_EQ(only(anonymous)["code"], "not_registered");
    // Four of the cases above were unknown_host, and each was counted once.
    EXPECT_EQ(metrics.errors("unknown_host"), 4u);
}

TEST_F(SignalingHubTest, ConnectAttemptsToOneHostAreRateLimited)
{
    Device host = device(1);
    Device controller = device(2);
    Device other = device(3);
    // Five attempts one second apart, at 0 s through 4 s.
    for (int i = 0; i < 5; ++i) {
        send(controller.conn, connect("r-" + std::to_string(i), host.id));
        EXPECT_EQ(only(host.conn)["t"], "incoming");
        clock.advanceMs(1000);
    }
    send(controller.conn, connect("r-5", host.id));
    const Json e = only(controller.conn);
    EXPECT_EQ(e["code"], "rate_limited");
    EXPECT_EQ(e["req"], "r-5");
    // The sixth attempt comes at 5 s; the first, sent at 0 s, leaves the 60 s window at 60 s,
    // which is 55 s away.
    EXPECT_EQ(e["retry_after"], 55);
    // Another controller, or the same controller towards another host, is not affected.
    send(other.conn, connect("r-6", host.id));
    // Counts are kept per pair of controller and host, so r-6 and r-7 use fresh counts.
    EXPECT_EQ(only(host.conn)["t"], "incoming");
    send(controller.conn, connect("r-7", other.id));
    EXPECT_EQ(only(other.conn)["t"], "incoming");
    // The window slides.
    clock.advanceMs(55'000);
    // It is now 60 s and the attempt from 0 s has left the window, so one more is allowed.
    send(controller.conn, connect("r-8", host.id));
    EXPECT_EQ(only(host.conn)["t"], "incoming");
}

TEST_F(SignalingHubTest, AnswerOnlyFromTheHostWithItsRegisteredKey)
{
    Device host = device(1);
    Device controller = device(2);
    Device intruder = device(3);
    pendingRequest("r-1", controller, host);

    const Json accept = {{"t", "answer"},         {"req", "r-1"},      {"accepted", true},
                         {"rights", {"control"}}, {"reason", nullptr}, {"host_pubkey", key(0x77)}};
    // Both an unrelated device and the controller itself get unknown_request: only the host the
    // request went to can answer it.
    for (auto& who : {intruder.conn, controller.conn}) {
        send(who, accept);
        const Json e = only(who);
        EXPECT_EQ(e["code"], "unknown_request");
        EXPECT_EQ(e["req"], "r-1");
    }
    send(host.conn, accept);
    const Json answer = only(controller.conn);
    EXPECT_EQ(answer["t"], "answer");
    EXPECT_EQ(answer["req"], "r-1");
    EXPECT_EQ(answer["accepted"], true);
    EXPECT_EQ(answer["rights"], Json({"control"}));
    // The claimed host_pubkey, key(0x77), was replaced with the host's registered key.
    EXPECT_EQ(answer["host_pubkey"], host.pubkey);
    // One answer per request.
    send(host.conn, accept);
    // The request was answered once, so the second answer names no open request.
    EXPECT_EQ(only(host.conn)["code"], "unknown_request");
}

TEST_F(SignalingHubTest, RefusalIsRelayedWithoutKey)
{
    Device host = device(1);
    Device controller = device(2);
    pendingRequest("r-1", controller, host);
    send(host.conn, {{"t", "answer"},
                     {"req", "r-1"},
                     {"accepted", false},
                     {"rights", Json::array()},
                     {"reason", "busy"},
                     {"host_pubkey", key(0x77)}});
    const Json answer = only(controller.conn);
    EXPECT_EQ(answer["reason"], "busy");
    // A refusal passes on no host key, not even the claimed one.
    EXPECT_FALSE(answer.contains("host_pubkey"));
}

TEST_F(SignalingHubTest, RelayOnlyBetweenTheTwoParties)
{
    Device host = device(1);
    Device controller = device(2);
    Device third = device(3);
    acceptedRequest("r-1", controller, host);

    const Json sdp = {{"t", "sdp"}, {"req", "r-1"}, {"to", host.id}, {"desc", {{"type", "offer"}, {"sdp", "v=0\r\n"}}}};
    send(controller.conn, sdp);
    // Relay frames reach the other party unchanged.
    EXPECT_EQ(only(host.conn), sdp);
    const Json ice = {{"t", "ice"},
                      {"req", "r-1"},
                      {"to", controller.id},
                      {"cand", {{"candidate", "candidate:1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
    send(host.conn, ice);
    EXPECT_EQ(only(controller.conn), ice);

    struct Case {
        const char* name;
        std::shared_ptr<FakeConnection> from;
        Json message;
    };
    // The sender is not in the request, the target is a third device, the target is the sender
    // itself, or the req names no request between them. Each gets unknown_request and nothing is
    // delivered.
    const Case refused[] = {
        {"third party",
         third.conn,
         {{"t", "sdp"}, {"req", "r-1"}, {"to", host.id}, {"desc", {{"type", "offer"}, {"sdp", "x"}}}}},
        {"to a third party",
         controller.conn,
         {{"t", "ice"}, {"req", "r-1"}, {"to", third.id}, {"cand", {{"candidate", "c"}}}}},
        {"to itself", controller.conn, {{"t", "bye"}, {"req", "r-1"}, {"to", controller.id}, {"reason", "x"}}},
        {"other request", host.conn, {{"t", "bye"}, {"req", "r-2"}, {"to", controller.id}, {"reason", "x"}}},
    };
    for (const Case& c : refused) {
        send(c.from, c.message);
        const Json e = only(c.from);
        EXPECT_EQ(e["code"], "unknown_request") << c.name;
        EXPECT_EQ(e["req"], c.message["req"]) << c.name;
    }
    EXPECT_TRUE(host.conn->frames.empty());
    EXPECT_TRUE(third.conn->frames.empty());

    // A "bye" is delivered, a crossing one too, and then the request is gone.
    const Json bye = {{"t", "bye"}, {"req", "r-1"}, {"to", host.id}, {"reason", "ended_by_client"}};
    send(controller.conn, bye);
    EXPECT_EQ(only(host.conn), bye);
    // The host's bye crosses the controller's and is still delivered.
    send(host.conn, {{"t", "bye"}, {"req", "r-1"}, {"to", controller.id}, {"reason", "ended_by_host"}});
    EXPECT_EQ(only(controller.conn)["reason"], "ended_by_host");
    // Once both byes have gone and 10 s have passed, the request no longer routes.
    clock.advanceMs(10'000);
    send(controller.conn, sdp);
    EXPECT_EQ(only(controller.conn)["code"], "unknown_request");
}

TEST_F(SignalingHubTest, RequestsExpire)
{
    Device host = device(1);
    Device controller = device(2);

    // Not answered within the deadline.
    pendingRequest("r-1", controller, host);
    // 69'999 ms is one below 70 s, so the sweep keeps r-1 and the late refusal still reaches the
    // controller.
    clock.advanceMs(69'999);
    hub_.sweep();
    send(host.conn,
         {{"t", "answer"}, {"req", "r-1"}, {"accepted", false}, {"rights", Json::array()}, {"reason", "timeout"}});
    EXPECT_EQ(only(controller.conn)["reason"], "timeout");

    pendingRequest("r-2", controller, host);
    // At exactly 70 s, r-2 is gone even without a sweep, so the answer finds no request.
    clock.advanceMs(70'000);
    send(host.conn,
         {{"t", "answer"}, {"req", "r-2"}, {"accepted", true}, {"rights", Json::array()}, {"reason", nullptr}});
    EXPECT_EQ(only(host.conn)["code"], "unknown_request");

    // Accepted: alive while traffic flows, gone after four idle hours.
    acceptedRequest("r-3", controller, host);
    const Json ice = {{"t", "ice"}, {"req", "r-3"}, {"to", host.id}, {"cand", {{"candidate", "c"}}}};
    for (int i = 0; i < 3; ++i) {
        // Three gaps of 3 h each, 9 h in all, and the request stays open because each ice frame
        // restarts the idle time.
        clock.advanceMs(3 * 3600 * 1000);
        send(controller.conn, ice);
        EXPECT_EQ(only(host.conn)["t"], "ice");
    }
    // A 4 h gap with no traffic, followed by a sweep, removes it.
    clock.advanceMs(4 * 3600 * 1000);
    hub_.sweep();
    send(controller.conn, ice);
    EXPECT_EQ(only(controller.conn)["code"], "unknown_request");
    EXPECT_EQ(hub_.gauges().pendingRequests, 0);
}

TEST_F(SignalingHubTest, PresenceAnswersAtOnceThenPushesChanges)
{
    Device watcher = device(1);
    Device online = device(2);
    Device later = device(3);
    hub_.onClose(*later.conn);
    const std::int64_t closedAt = clock.wall;
    clock.advanceMs(5000);

    // Duplicates count once, and the list is capped (3 here).
    send(watcher.conn, {{"t", "presence_sub"}, {"ids", {online.id, later.id, online.id, "garbage", "123"}}});
    const Json p = only(watcher.conn);
    // Five IDs came in: online, later, online again, "garbage" and "123". After the duplicate is
    // dropped four remain, and the cap of 3 keeps the first three in order, so "123" is left out.
    ASSERT_EQ(p["items"].size(), 3u);
    EXPECT_EQ(p["items"][0]["pv_id"], online.id);
    EXPECT_EQ(p["items"][0]["online"], true);
    EXPECT_EQ(p["items"][1]["online"], false);
    // last_seen is the time the socket closed, 5 s before the current time.
    EXPECT_EQ(p["items"][1]["last_seen"], DateTime::fromMicrosecondsSinceEpoch(closedAt * 1000, true).toIso8601());
    // An ID no device has is still listed, offline and with no last_seen.
    EXPECT_EQ(p["items"][2], Json({{"pv_id", "garbage"}, {"online", false}, {"last_seen", nullptr}}));

    // The online one leaves.
    hub_.onClose(*online.conn);
    const Json push = only(watcher.conn);
    EXPECT_EQ(push["items"].size(), 1u);
    EXPECT_EQ(push["items"][0]["pv_id"], online.id);
    EXPECT_EQ(push["items"][0]["online"], false);
    // The close also writes the current time into the device's stored last_seen.
    EXPECT_EQ(store.findById(online.id)->lastSeen, clock.wall);

    // A new subscription replaces the old one.
    send(watcher.conn, {{"t", "presence_sub"}, {"ids", Json::array()}});
    EXPECT_TRUE(only(watcher.conn)["items"].empty());
    Device another = device(4);
    (void)another;
    // The empty subscription replaced the old one, so a new device coming online pushes nothing.
    EXPECT_TRUE(watcher.conn->frames.empty());
}

TEST_F(SignalingHubTest, PresencePushWhenAWatchedDeviceComesOnline)
{
    auto host = open();
    const Json r = registerOn(host, key(1));
    hub_.onClose(*host);
    Device watcher = device(2);
    send(watcher.conn, {{"t", "presence_sub"}, {"ids", {r["pv_id"]}}});
    EXPECT_EQ(only(watcher.conn)["items"][0]["online"], false);

    auto again = open();
    // Registering again with the token brings the watched device online and pushes a single item.
    registerOn(again, key(1), r["device_token"]);
    const Json push = only(watcher.conn);
    EXPECT_EQ(push["items"][0]["pv_id"], r["pv_id"]);
    EXPECT_EQ(push["items"][0]["online"], true);
}

TEST_F(SignalingHubTest, MessageRateIsLimitedPerSocket)
{
    auto c = open();
    // The burst of 50 pings all pass at one instant.
    for (int i = 0; i < 50; ++i) send(c, {{"t", "ping"}});
    EXPECT_EQ(c->take().size(), 50u);
    send(c, {{"t", "ping"}});
    const Json e = only(c);
    EXPECT_EQ(e["code"], "rate_limited");
    // The wait is given as one whole second, though at 10 a second a token returns after 100 ms,
    // as the next ping shows.
    EXPECT_EQ(e["retry_after"], 1);
    clock.advanceMs(100);  // 10 per second: one more
    send(c, {{"t", "ping"}});
    EXPECT_EQ(only(c)["t"], "pong");
    // Going over the limit refuses frames but does not close the socket.
    EXPECT_FALSE(c->closeCode);
}

TEST_F(SignalingHubTest, ShutdownClosesEverySocketAndLogsNoSecret)
{
    Device a = device(1);
    auto b = open();
    // Both the registered socket and the unregistered one are closed with the code passed in.
    hub_.closeAll(1001, "going away");
    EXPECT_EQ(a.conn->closeCode, 1001);
    EXPECT_EQ(b->closeCode, 1001);
    // An upgrade that completes during the stop is closed at once.
    auto late = open();
    EXPECT_EQ(late->closeCode, 1001);

    // A register after closeAll is still answered, which gives a real token and key to search for
    // in the captured lines.
    const std::string token = registerOn(open(), key(5))["device_token"];
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(key(5)), std::string::npos) << line;
    }
}

TEST_F(SignalingHubTest, MetricsCountRoutedMessagesAndErrors)
{
    Device host = device(1);
    Device controller = device(2);
    send(controller.conn, connect("r-1", host.id));
    // "1" is not a valid host ID, so this adds one unknown_host error.
    send(controller.conn, connect("r-2", "1"));
    const std::string text = metrics.render(hub_.gauges());
    // Two open sockets and two registered devices; only r-1 counted as a routed incoming message.
    EXPECT_NE(text.find("peraview_open_connections 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("peraview_registered_devices 2\n"), std::string::npos);
    EXPECT_NE(text.find("peraview_messages_routed_total{type=\"incoming\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("peraview_errors_total{code=\"unknown_host\"} 1\n"), std::string::npos);
}

// The "registered" answer reports the trust the service itself decides from its records.
TEST_F(SignalingHubTest, RegisteredReportsTrustFromTheServiceRecords)
{
    AccountRecord account;
    account.id = "acct-1";
    account.email = "ann@example.test";
    ASSERT_TRUE(accounts.insert(account));
    auto c = open();
    const Json first = registerOn(c, key(1));
    const std::string id = first["pv_id"];
    Json optIn = registerMessage(key(1), first["device_token"]);
    optIn["trusted"] = true;

    send(c, optIn);
    Json r = only(c);
    EXPECT_EQ(r["linked"], false);
    // Opted in but not linked to an account: account_required.
    EXPECT_EQ(r["trusted_reason"], "account_required");

    ASSERT_TRUE(store.link(id, "acct-1", "", clock.wall));
    send(c, optIn);
    r = only(c);
    EXPECT_EQ(r["linked"], true);
    EXPECT_EQ(r["trusted"], false);
    // Linked now, but the account has no TOTP yet: totp_required.
    EXPECT_EQ(r["trusted_reason"], "totp_required");

    accounts.setTotpPending("acct-1", "sealed");
    // With TOTP enabled on the account, only the device's own opt-in is still missing.
    accounts.enableTotp("acct-1", 1);
    send(c, registerMessage(key(1), first["device_token"]));  // opted out
    EXPECT_EQ(only(c)["trusted_reason"], "not_opted_in");
    send(c, optIn);
    r = only(c);
    EXPECT_EQ(r["trusted"], true);
    // Every condition holds: trusted, with an empty reason.
    EXPECT_EQ(r["trusted_reason"], "");
}

// Whoever registers with a known hardware ID but not the device's token keeps the ID, not the link.
TEST_F(SignalingHubTest, HardwareIdTakeoverDropsTheAccountLink)
{
    auto a = open();
    const Json r1 = registerOn(a, key(1), nullptr, "hw-1");
    ASSERT_TRUE(store.link(r1["pv_id"].get<std::string>(), "acct-1", "", clock.wall));
    // Registering with the device's own token keeps the link.
    EXPECT_EQ(registerOn(a, key(1), r1["device_token"], "hw-1")["linked"], true);
    hub_.onClose(*a);

    auto b = open();
    const Json r2 = registerOn(b, key(2), nullptr, "hw-1");
    EXPECT_EQ(r2["pv_id"], r1["pv_id"]);
    // The same hardware ID without the token keeps the pv_id but clears the account link in the
    // store.
    EXPECT_EQ(r2["linked"], false);
    EXPECT_FALSE(store.findById(r1["pv_id"].get<std::string>())->accountId);
}

// A "trusted" connect reaches the host only from a device of the same account to a trusted host.
TEST_F(SignalingHubTest, TrustedConnectNeedsOneAccountAndATrustedHost)
{
    for (const char* id : {"acct-1", "acct-2"}) {
        AccountRecord account;
        account.id = id;
        ASSERT_TRUE(accounts.insert(account));
        accounts.setTotpPending(id, "sealed");
        // Both accounts get TOTP, so only the links and the host's opt-in decide the results
        // below.
        accounts.enableTotp(id, 1);
    }
    auto trustingHost = [&](std::uint8_t fill) {
        Device d{open(), "", key(fill)};
        Json m = registerMessage(d.pubkey);
        // The host opts in at registration and is linked to acct-1 only afterwards, so trust is
        // looked up when each connect arrives.
        m["trusted"] = true;
        send(d.conn, m);
        d.id = only(d.conn)["pv_id"];
        return d;
    };
    Device host = trustingHost(1);
    Device own = device(2);
    Device stranger = device(3);
    Device unlinked = device(4);
    ASSERT_TRUE(store.link(host.id, "acct-1", "", clock.wall));
    ASSERT_TRUE(store.link(own.id, "acct-1", "", clock.wall));
    ASSERT_TRUE(store.link(stranger.id, "acct-2", "", clock.wall));

    send(own.conn, connect("t-1", host.id, "trusted"));
    EXPECT_EQ(only(host.conn)["auth"]["kind"], "trusted");
    send(stranger.conn, connect("t-2", host.id, "trusted"));
    // stranger's device is linked to a different account.
    EXPECT_EQ(only(stranger.conn)["code"], "not_trusted");
    send(unlinked.conn, connect("t-3", host.id, "trusted"));
    EXPECT_EQ(only(unlinked.conn)["code"], "not_trusted");

    // Turning off the host's opt-in in the store is enough to refuse the next trusted connect.
    store.setTrustedOptIn(host.id, false);
    send(own.conn, connect("t-4", host.id, "trusted"));
    EXPECT_EQ(only(own.conn)["code"], "not_trusted");
    EXPECT_TRUE(host.conn->frames.empty());
}

}  // namespace
}  // namespace pv::server
