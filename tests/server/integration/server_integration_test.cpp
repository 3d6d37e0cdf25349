// Drives the real peraview-server binary over WebSockets on 127.0.0.1.
#include "app/services/ids/pv_ids.h"
#include "tests/server/integration/server_process.h"
#include "tests/server/integration/ws_client.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

namespace pv::server {
namespace {

namespace fs = std::filesystem;
using pv::test::freshTestDir;
using namespace std::chrono_literals;

// The "from" pv_id here is a fixed claim; the session test checks that the host sees the sender's
// registered ID and key instead. kind defaults to "session", and the error test passes "trusted"
// to provoke not_trusted.
Json connectMessage(const std::string& req, const std::string& hostId, const std::string& kind = "session")
{
    return {{"t", "connect"},
            {"req", req},
            {"host_id", hostId},
            {"from", {{"pv_id", "111111118"}, {"name", "Helper"}, {"initials", "H"}, {"pubkey", testKey(0xEE)}}},
            {"rights", {"control"}},
            {"auth", {{"kind", kind}, {"nonce", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"proof", ""}}}};
}

// Each test gets a fresh directory, removed afterwards, which holds the database and log of the
// servers it starts.
class ServerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDir("pv-server-it"); }
    void TearDown() override { fs::remove_all(dir); }

    // The default "--plain" runs without TLS; ServerProcess still adds --db and --listen in front
    // of these arguments.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> args = {"--plain"})
    {
        return std::make_unique<ServerProcess>(dir, std::move(args));
    }

    // A registered client and its device ID.
    struct Device {
        std::unique_ptr<WsClient> ws;
        std::string id;
        std::string pubkey;
    };
    // Registers a new socket with a key of 32 bytes equal to keyFill, so distinct fills give
    // distinct devices; expect throws if no "registered" reply arrives.
    static Device device(const ServerProcess& server, std::uint8_t keyFill)
    {
        Device d{std::make_unique<WsClient>(server.wsUrl(), server.caFile()), "", testKey(keyFill)};
        d.id = d.ws->registerDevice(d.pubkey)["pv_id"];
        return d;
    }

    fs::path dir;
};

TEST_F(ServerIntegrationTest, DevCertificateServesWssAndHttpsTrustedByItsCa)
{
    auto server = start({"--dev-cert", (dir / "certs").string()});
    ASSERT_TRUE(server->tls());
    EXPECT_EQ(server->caFile(), (dir / "certs" / "ca.pem").string());

    WsClient byIp(server->wsUrl(), server->caFile());
    EXPECT_TRUE(PvIds::isValid(byIp.registerDevice(testKey(1))["pv_id"].get<std::string>()));
    std::string byName = server->wsUrl();
    byName.replace(byName.find("127.0.0.1"), 9, "localhost");
    WsClient named(byName, server->caFile());
    named.send({{"t", "ping"}});
    EXPECT_GT(named.expect("pong")["ts"].get<std::int64_t>(), 1'600'000'000'000);

    // Health is served over HTTPS on the WebSocket port and is trusted through the same CA.
    EXPECT_EQ(WsClient::httpGet(server->wsUrl(), "/healthz", server->caFile()),
              std::make_pair(200u, std::string("ok")));
    // Without the CA the certificate is not trusted.
    EXPECT_ANY_THROW(WsClient(server->wsUrl(), ""));
}

TEST_F(ServerIntegrationTest, SessionMessagesFlowOnlyBetweenTheTwoDevices)
{
    auto server = start();
    Device host = device(*server, 1);
    Device controller = device(*server, 2);
    Device other = device(*server, 3);

    // The subscription answers at once with a presence snapshot, which is online because the host
    // registered before.
    controller.ws->send({{"t", "presence_sub"}, {"ids", {host.id}}});
    const Json presence = controller.ws->expect("presence");
    EXPECT_EQ(presence["items"][0]["online"], true);

    controller.ws->send(connectMessage("req-1", host.id));
    const Json incoming = host.ws->expect("incoming");
    EXPECT_EQ(incoming["req"], "req-1");
    EXPECT_EQ(incoming["from"]["pv_id"], controller.id);  // not the claimed 111111118
    EXPECT_EQ(incoming["from"]["pubkey"], controller.pubkey);
    EXPECT_EQ(incoming["from"]["name"], "Helper");
    EXPECT_EQ(incoming["expires_in"], 60);

    // The host claims another host_pubkey (testKey(9)), and the controller's check below shows the
    // server forwards the host's registered key instead.
    host.ws->send({{"t", "answer"},
                   {"req", "req-1"},
                   {"accepted", true},
                   {"rights", {"control"}},
                   {"reason", nullptr},
                   {"host_pubkey", testKey(9)}});
    const Json answer = controller.ws->expect("answer");
    EXPECT_EQ(answer["host_pubkey"], host.pubkey);

    // SDP and ICE are relayed unchanged: the frame received must equal the frame sent, including
    // "to" and "req".
    const Json offer = {
        {"t", "sdp"}, {"req", "req-1"}, {"to", host.id}, {"desc", {{"type", "offer"}, {"sdp", "v=0\r\n"}}}};
    controller.ws->send(offer);
    EXPECT_EQ(host.ws->expect("sdp"), offer);
    const Json cand = {
        {"t", "ice"},
        {"req", "req-1"},
        {"to", controller.id},
        {"cand", {{"candidate", "candidate:1 1 udp 1 127.0.0.1 9 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}};
    host.ws->send(cand);
    EXPECT_EQ(controller.ws->expect("ice"), cand);

    // A third device using req-1 gets unknown_request, so signalling for a request is accepted
    // only from its two parties.
    other.ws->send({{"t", "sdp"}, {"req", "req-1"}, {"to", host.id}, {"desc", {{"type", "offer"}, {"sdp", "x"}}}});
    const Json refused = other.ws->expect("error");
    EXPECT_EQ(refused["code"], "unknown_request");
    EXPECT_EQ(refused["req"], "req-1");

    controller.ws->send({{"t", "bye"}, {"req", "req-1"}, {"to", host.id}, {"reason", "ended_by_client"}});
    EXPECT_EQ(host.ws->expect("bye")["reason"], "ended_by_client");
    // After bye the host receives nothing more within quiet's default wait.
    EXPECT_TRUE(host.ws->quiet());

    // Destroying the host client closes its socket, and the controller's earlier subscription
    // delivers an offline update.
    host.ws.reset();
    const Json offline = controller.ws->expect("presence");
    EXPECT_EQ(offline["items"][0]["pv_id"], host.id);
    EXPECT_EQ(offline["items"][0]["online"], false);
}

TEST_F(ServerIntegrationTest, EveryErrorCodeReachesTheSender)
{
    auto server = start();
    Device host = device(*server, 1);
    Device gone = device(*server, 2);
    Device controller = device(*server, 3);
    // Connects without registering; the server is plain, so no CA is needed.
    WsClient anonymous(server->wsUrl());

    // Malformed JSON gets bad_request, and the connection stays usable for the next send.
    anonymous.sendText("{not json");
    EXPECT_EQ(anonymous.expect("error")["code"], "bad_request");
    anonymous.send(connectMessage("r-0", host.id));
    EXPECT_EQ(anonymous.expect("error")["code"], "not_registered");

    // Wait until the service has seen the device leave.
    controller.ws->send({{"t", "presence_sub"}, {"ids", {gone.id}}});
    EXPECT_EQ(controller.ws->expect("presence")["items"][0]["online"], true);
    gone.ws.reset();
    EXPECT_EQ(controller.ws->expect("presence")["items"][0]["online"], false);

    struct Case {
        Json message;
        const char* code;
    };
    // "123" is not a valid ID and a freshly generated one is valid but unregistered, so both give
    // unknown_host; an answer and a bye for request IDs never issued give unknown_request. Each
    // reply must echo the message's req.
    const Case cases[] = {
        {connectMessage("r-1", "123"), "unknown_host"},
        {connectMessage("r-2", PvIds::generate()), "unknown_host"},
        {connectMessage("r-3", gone.id), "host_offline"},
        {connectMessage("r-4", host.id, "trusted"), "not_trusted"},
        {{{"t", "answer"}, {"req", "r-5"}, {"accepted", true}, {"rights", Json::array()}, {"reason", nullptr}},
         "unknown_request"},
        {{{"t", "bye"}, {"req", "r-6"}, {"to", host.id}, {"reason", "x"}}, "unknown_request"},
    };
    for (const Case& c : cases) {
        controller.ws->send(c.message);
        const Json e = controller.ws->expect("error");
        // The message dump is streamed so a failing case can be identified.
        EXPECT_EQ(e["code"], c.code) << c.message.dump();
        EXPECT_EQ(e["req"], c.message["req"]);
    }

    // Five connects to one host each reach it as incoming; the sixth is refused with rate_limited
    // and a retry_after of at least 59, which pins the limit at five for the default settings.
    for (int i = 0; i < 5; ++i) {
        controller.ws->send(connectMessage("rl-" + std::to_string(i), host.id));
        host.ws->expect("incoming");
    }
    controller.ws->send(connectMessage("rl-5", host.id));
    const Json limited = controller.ws->expect("error");
    EXPECT_EQ(limited["code"], "rate_limited");
    EXPECT_GE(limited["retry_after"].get<int>(), 59);
    // The connection survives every refusal.
    controller.ws->send({{"t", "ping"}});
    controller.ws->expect("pong");
}

TEST_F(ServerIntegrationTest, DeviceIdsSurviveARestart)
{
    Json first;
    {
        // This inner scope destroys the first server and its client before the second server
        // starts on the same database file in dir.
        auto server = start();
        {
            WsClient c(server->wsUrl());
            // Registers with a null token and a hardware ID; the returned pv_id and device_token
            // are kept for the restarted server.
            first = c.registerDevice(testKey(1), nullptr, "hw-restart");
        }
        // A SIGTERM shutdown must exit with 0, which also clears the pid so the destructor does
        // not kill it again.
        EXPECT_EQ(server->stop(SIGTERM), 0);
    }
    auto server = start();
    WsClient byToken(server->wsUrl());
    // The saved token with the same key must return the same ID and the same token.
    const Json again = byToken.registerDevice(testKey(1), first["device_token"]);
    EXPECT_EQ(again["pv_id"], first["pv_id"]);
    EXPECT_EQ(again["device_token"], first["device_token"]);

    WsClient reinstalled(server->wsUrl());
    // A new key with no token but the same hardware ID must keep the ID and issue a new token.
    const Json byHardware = reinstalled.registerDevice(testKey(2), nullptr, "hw-restart");
    EXPECT_EQ(byHardware["pv_id"], first["pv_id"]);
    EXPECT_NE(byHardware["device_token"], first["device_token"]);

    WsClient stranger(server->wsUrl());
    // A key, token and hardware ID all unseen must give a new ID.
    EXPECT_NE(stranger.registerDevice(testKey(3))["pv_id"], first["pv_id"]);
}

TEST_F(ServerIntegrationTest, SecondSocketOfADeviceReplacesTheFirst)
{
    auto server = start();
    WsClient first(server->wsUrl());
    const Json r = first.registerDevice(testKey(1));
    WsClient second(server->wsUrl());
    // Reusing the first socket's token on a second socket keeps the pv_id; the server then closes
    // the first with code 4000 and reason "replaced", while the second keeps working.
    EXPECT_EQ(second.registerDevice(testKey(1), r["device_token"])["pv_id"], r["pv_id"]);
    EXPECT_EQ(first.waitClosed(), 4000);
    EXPECT_EQ(first.closeReason(), "replaced");
    second.send({{"t", "ping"}});
    second.expect("pong");
}

TEST_F(ServerIntegrationTest, LimitsCloseOversizedAndSilentSocketsAndSlowFloods)
{
    // Tight limits: idle timeout 1, frames up to 2048 bytes, and a message rate of 1 with a burst
    // of 3.
    auto server =
        start({"--plain", "--idle-timeout", "1", "--max-frame", "2048", "--message-rate", "1", "--message-burst", "3"});
    WsClient big(server->wsUrl());
    WsClient silent(server->wsUrl());
    WsClient flood(server->wsUrl());

    // About 4000 bytes of padding exceed the 2048-byte frame limit, so the server closes with
    // 1009, the standard WebSocket "message too big" code.
    big.sendText(R"({"t":"ping","pad":")" + std::string(4000, 'x') + "\"}");
    EXPECT_EQ(big.waitClosed(), 1009);

    // Four pings against a burst of 3: three pongs come back, then rate_limited for the fourth.
    for (int i = 0; i < 4; ++i) flood.send({{"t", "ping"}});
    for (int i = 0; i < 3; ++i) flood.expect("pong");
    EXPECT_EQ(flood.expect("error")["code"], "rate_limited");

    // The silent socket sent nothing at all; it must be closed within the 5 s wait and less than 4
    // s after this point.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.waitClosed(5s).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
}

TEST_F(ServerIntegrationTest, StopClosesEverySocketWith1001AndExitsZero)
{
    auto server = start();
    WsClient a(server->wsUrl());
    const Json r = a.registerDevice(testKey(1));
    WsClient b(server->wsUrl());
    ::kill(server->pid(), SIGTERM);
    EXPECT_EQ(a.waitClosed(), 1001);
    EXPECT_EQ(b.waitClosed(), 1001);
    EXPECT_EQ(server->stop(SIGTERM), 0);

    // The log must record connections opening and closing but must contain neither the device
    // token nor the public key.
    const std::string log = server->logText();
    EXPECT_NE(log.find("open"), std::string::npos);
    EXPECT_NE(log.find("closed"), std::string::npos);
    EXPECT_EQ(log.find(r["device_token"].get<std::string>()), std::string::npos);
    EXPECT_EQ(log.find(testKey(1)), std::string::npos);
}

TEST_F(ServerIntegrationTest, HealthAndMetricsOnTheSamePort)
{
    auto server = start();
    Device host = device(*server, 1);
    Device controller = device(*server, 2);
    // One routed incoming and one unknown_host error ("1" is not a registered ID) give the counts
    // the metrics checks expect, alongside two open connections and two registered devices.
    controller.ws->send(connectMessage("m-1", host.id));
    host.ws->expect("incoming");
    controller.ws->send(connectMessage("m-2", "1"));
    controller.ws->expect("error");

    EXPECT_EQ(WsClient::httpGet(server->wsUrl(), "/healthz"), std::make_pair(200u, std::string("ok")));
    const auto [status, metrics] = WsClient::httpGet(server->wsUrl(), "/metrics");
    EXPECT_EQ(status, 200u);
    EXPECT_NE(metrics.find("peraview_open_connections 2\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("peraview_registered_devices 2\n"), std::string::npos);
    EXPECT_NE(metrics.find("peraview_messages_routed_total{type=\"incoming\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.find("peraview_errors_total{code=\"unknown_host\"} 1\n"), std::string::npos);
    // A path the server does not serve answers 404.
    EXPECT_EQ(WsClient::httpGet(server->wsUrl(), "/v1/nothing").first, 404u);
}

TEST(ServerCommandLineTest, RefusesPlainOffLoopbackAndDocumentsEveryOption)
{
    // --plain with a non-loopback listen address must end with exit code 2 and a message that
    // mentions loopback.
    const auto [code, out] =
        ServerProcess::runToExit({"--plain", "--listen", "0.0.0.0:0", "--db", "/nonexistent/x.db"});
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("loopback"), std::string::npos) << out;

    // --help must exit with 0 and name every option in the list below.
    const auto [helpCode, help] = ServerProcess::runToExit({"--help"});
    EXPECT_EQ(helpCode, 0);
    for (const char* option : {"--config", "--listen", "--db", "--tls-cert", "--tls-key", "--dev-cert", "--plain",
                               "--stun", "--turn", "--turn-secret", "--log-level"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace pv::server
