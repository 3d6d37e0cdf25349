// Two real peraview-server nodes on 127.0.0.1 sharing a real PostgreSQL (a throwaway cluster) and a
// real redis-server (a throwaway one on a free port): the handshake across the nodes, presence, one
// socket per device across them, the shared connection limit, and a node killed with SIGKILL.
#include "tests/server/integration/api_caller.h"
#include "tests/server/integration/server_process.h"
#include "tests/server/integration/ws_client.h"
#include "tests/server/support/postgres_cluster.h"
#include "tests/server/support/redis_process.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace pv::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Json connectMessage(const std::string& req, const std::string& hostId)
{
    return {{"t", "connect"},
            {"req", req},
            {"host_id", hostId},
            {"from", {{"pv_id", "111111118"}, {"name", "Helper"}, {"initials", "H"}, {"pubkey", testKey(0xEE)}}},
            {"rights", {"control"}},
            {"auth", {{"kind", "session"}, {"nonce", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"proof", ""}}}};
}

Json registerMessage(const std::string& pubkey, const Json& token)
{
    return {{"t", "register"},          {"pubkey", pubkey},
            {"device_token", token},    {"device", {{"name", "Desk"}, {"platform", "linux"}}},
            {"accepts_incoming", true}, {"trusted", false}};
}

// A device: its socket, ID and token.
struct Device {
    std::unique_ptr<WsClient> ws;
    std::string id;
    std::string token;
    std::string pubkey;
};

Device registerOn(const ServerProcess& node, std::uint8_t keyFill, const Json& token = nullptr)
{
    Device d{std::make_unique<WsClient>(node.wsUrl()), "", "", testKey(keyFill)};
    d.ws->send(registerMessage(d.pubkey, token));
    const Json r = d.ws->expect("registered");
    d.id = r["pv_id"];
    d.token = r["device_token"];
    return d;
}

// Registers again with the device's token on `node`, in a new socket.
void moveTo(Device& d, const ServerProcess& node)
{
    auto ws = std::make_unique<WsClient>(node.wsUrl());
    ws->send(registerMessage(d.pubkey, d.token));
    ASSERT_EQ(ws->expect("registered")["pv_id"], d.id);
    d.ws = std::move(ws);
}

// The presence item of `id` in the next "presence" frame.
Json presenceOf(WsClient& ws, const std::string& id)
{
    for (int i = 0; i < 5; ++i) {
        const Json p = ws.expect("presence");
        for (const Json& item : p["items"])
            if (item["pv_id"] == id) return item;
    }
    return nullptr;
}

class ClusterIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = pv::test::freshTestDir("pv-cluster-it");
        fs::create_directories(dir);
        db = test::PostgresCluster::shared().createDatabase();
        redis = std::make_unique<test::RedisProcess>(dir / "redis");
    }
    void TearDown() override
    {
        if (HasFailure())
            for (auto& n : nodes)
                if (n) std::cout << n->logText() << "\n----\n";
        nodes[0].reset();
        nodes[1].reset();
        redis.reset();
        fs::remove_all(dir);
    }

    std::unique_ptr<ServerProcess> startNode(int i)
    {
        return std::make_unique<ServerProcess>(
            dir / ("node" + std::to_string(i)),
            std::vector<std::string>{"--plain", "--db", db, "--redis", redis->url(), "--data-key",
                                     (dir / "data.key").string(), "--argon2-memory", "256", "--argon2-iterations",
                                     "1"});
    }

    fs::path dir;
    std::string db;
    std::unique_ptr<test::RedisProcess> redis;
    std::unique_ptr<ServerProcess> nodes[2];
};

TEST_F(ClusterIntegrationTest, TwoNodesShareDevicesPresenceRequestsAndSurviveANodeKilled)
{
    nodes[0] = startNode(1);
    nodes[1] = startNode(2);
    ServerProcess& one = *nodes[0];

    // An account made on node 2 (what must last lives in PostgreSQL).
    const ApiCaller api2(nodes[1]->wsUrl(), "");
    const auto signUp = api2.call("POST", "/auth/register",
                                  Json{{"email", "ann@example.test"}, {"password", "correct horse"}, {"locale", "en"}});
    ASSERT_EQ(signUp.status, 201u) << signUp.text;

    Device host = registerOn(*nodes[1], 1);
    Device watched = registerOn(*nodes[1], 2);
    Device controller = registerOn(one, 3);

    // Presence crosses the nodes: online at once, then the changes.
    controller.ws->send({{"t", "presence_sub"}, {"ids", {host.id, watched.id}}});
    const Json first = controller.ws->expect("presence");
    ASSERT_EQ(first["items"].size(), 2u);
    EXPECT_TRUE(first["items"][0]["online"]) << first.dump();
    EXPECT_TRUE(first["items"][1]["online"]) << first.dump();
    watched.ws.reset();
    EXPECT_EQ(presenceOf(*controller.ws, watched.id)["online"], false);
    moveTo(watched, *nodes[1]);
    EXPECT_EQ(presenceOf(*controller.ws, watched.id)["online"], true);

    // The whole handshake from node 1 to a host on node 2.
    controller.ws->send(connectMessage("r-1", host.id));
    const Json incoming = host.ws->expect("incoming");
    EXPECT_EQ(incoming["from"]["pv_id"], controller.id);
    EXPECT_EQ(incoming["from"]["pubkey"], controller.pubkey);
    host.ws->send({{"t", "answer"}, {"req", "r-1"}, {"accepted", true}, {"rights", {"control"}}, {"reason", nullptr}});
    const Json answer = controller.ws->expect("answer");
    EXPECT_TRUE(answer["accepted"]);
    EXPECT_EQ(answer["host_pubkey"], host.pubkey);
    controller.ws->send({{"t", "sdp"}, {"req", "r-1"}, {"to", host.id}, {"sdp", {{"type", "offer"}, {"sdp", "v=0"}}}});
    EXPECT_EQ(host.ws->expect("sdp")["sdp"]["sdp"], "v=0");
    host.ws->send({{"t", "ice"},
                   {"req", "r-1"},
                   {"to", controller.id},
                   {"candidate", {{"candidate", "candidate:1"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}}});
    EXPECT_EQ(controller.ws->expect("ice")["candidate"]["candidate"], "candidate:1");
    controller.ws->send({{"t", "bye"}, {"req", "r-1"}, {"to", host.id}, {"reason", "ended_by_controller"}});
    EXPECT_EQ(host.ws->expect("bye")["reason"], "ended_by_controller");
    // Only the parties of a request may use it, whichever node they are on.
    watched.ws->send({{"t", "bye"}, {"req", "r-1"}, {"to", controller.id}});
    EXPECT_EQ(watched.ws->expect("error")["code"], "unknown_request");

    // One socket per device across the nodes: the host comes back on node 1, its socket on node 2
    // is closed with 4000, and requests reach the new one.
    auto oldHost = std::move(host.ws);
    moveTo(host, one);
    EXPECT_EQ(oldHost->waitClosed(), 4000);
    controller.ws->send(connectMessage("r-2", host.id));
    EXPECT_EQ(host.ws->expect("incoming")["req"], "r-2");

    // The connection limit (5 a minute from one device to one host) is counted across the nodes:
    // 2 attempts so far from node 1, 3 more from node 2, then a refusal.
    moveTo(controller, *nodes[1]);
    for (int i = 3; i <= 5; ++i) {
        controller.ws->send(connectMessage("r-" + std::to_string(i), host.id));
        EXPECT_EQ(host.ws->expect("incoming")["req"], "r-" + std::to_string(i));
    }
    controller.ws->send(connectMessage("r-6", host.id));
    const Json limited = controller.ws->expect("error");
    EXPECT_EQ(limited["code"], "rate_limited");
    EXPECT_GE(limited["retry_after"].get<int>(), 1);

    // Node 2 dies. Its devices reconnect to node 1 and are reachable again; a request to one that
    // has not come back yet is answered at once.
    moveTo(controller, one);
    Device stranded = registerOn(*nodes[1], 4);
    ASSERT_EQ(::kill(nodes[1]->pid(), SIGKILL), 0);
    const auto killedAt = Clock::now();
    // Redis notices the closed sockets of a killed process at once (a machine that vanishes is
    // noticed when its leases run out); give it that moment.
    std::this_thread::sleep_for(200ms);
    controller.ws->send(connectMessage("r-7", stranded.id));
    EXPECT_EQ(controller.ws->expect("error")["code"], "host_offline");
    EXPECT_EQ(stranded.ws->waitClosed(10s), std::optional<std::uint16_t>(0));
    moveTo(stranded, one);
    controller.ws->send(connectMessage("r-8", stranded.id));
    EXPECT_EQ(stranded.ws->expect("incoming")["req"], "r-8");
    const double seconds = std::chrono::duration<double>(Clock::now() - killedAt).count();
    EXPECT_LT(seconds, 35);
    std::cout << "[ figures ] reachable again " << seconds << " s after the other node was killed\n";

    // Nothing stored was lost: the account signs in on the surviving node.
    const ApiCaller api1(one.wsUrl(), "");
    const auto login =
        api1.call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "correct horse"}});
    EXPECT_EQ(login.status, 200u) << login.text;
}

}  // namespace
}  // namespace pv::server
