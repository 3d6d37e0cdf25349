// The hub as one node of several, with the other nodes faked: what goes to them and what comes back.
#include "app/util/base64.h"
#include "server/signaling/signaling_hub.h"
#include "server/store/sqlite_account_store.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_device_store.h"
#include "tests/server/support/fake_cluster_link.h"
#include "tests/server/support/fake_connection.h"
#include "tests/server/support/fake_server_clock.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

std::string key(std::uint8_t fill)
{
    return base64::encode(Bytes(32, fill));
}

class SignalingHubClusterTest : public ::testing::Test {
protected:
    SignalingHubClusterTest()
        : hub_(store, trust, clock, IceServers({}, {}, "", std::chrono::seconds(60)), {}, metrics, log_, storeWork,
               &cluster)
    {
        cluster.alive = {"node-a", "node-b"};
    }

    std::shared_ptr<FakeConnection> open()
    {
        auto c = std::make_shared<FakeConnection>(++nextId_);
        hub_.onOpen(c);
        return c;
    }
    void send(const std::shared_ptr<FakeConnection>& c, const Json& m) { hub_.onText(c, m.dump()); }

    // A device registered here; its ID.
    std::string registerOn(const std::shared_ptr<FakeConnection>& c, std::uint8_t fill)
    {
        send(c, {{"t", "register"},
                 {"pubkey", key(fill)},
                 {"device_token", nullptr},
                 {"device", {{"name", "Desk"}, {"platform", "linux"}}},
                 {"accepts_incoming", true},
                 {"trusted", false}});
        const auto frames = c->take();
        EXPECT_EQ(frames.size(), 1u);
        return frames.at(0)["pv_id"];
    }

    static Json connect(const std::string& req, const std::string& hostId)
    {
        return {{"t", "connect"},        {"req", req},
                {"host_id", hostId},     {"from", {{"name", "Alice"}}},
                {"rights", {"control"}}, {"auth", {{"kind", "session"}, {"nonce", ""}, {"proof", ""}}}};
    }

    SqliteDatabase db{":memory:"};
    SqliteDeviceStore store{db};
    SqliteAccountStore accounts{db};
    TrustPolicy trust{store, accounts};
    FakeServerClock clock;
    Metrics metrics;
    ServerLog log_{LogLevel::error};
    InlineRunner storeWork;
    FakeClusterLink cluster;
    SignalingHub hub_;
    std::uint64_t nextId_ = 0;
};

// A controller here, a host on node B: "incoming" goes to node B stamped with the sender, B's
// answer comes back and reaches the controller, and the relay of the request goes to B without
// looking the host up again.
TEST_F(SignalingHubClusterTest, RequestsToADeviceOnAnotherNodeGoThroughItsNode)
{
    auto controller = open();
    const std::string controllerId = registerOn(controller, 1);
    EXPECT_EQ(cluster.announced, (std::vector<std::pair<std::string, bool>>{{controllerId, true}}));
    cluster.holders["123456782"] = "node-b";

    send(controller, connect("r-1", "123456782"));
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].first, "node-b");
    const RoutedFrame& incoming = cluster.sent[0].second;
    EXPECT_EQ(incoming.effect, RoutedFrame::Effect::incoming);
    EXPECT_EQ(incoming.to, "123456782");
    EXPECT_EQ(incoming.origin, "node-a");
    EXPECT_EQ(Json::parse(incoming.text)["from"]["pv_id"], controllerId);
    EXPECT_TRUE(controller->take().empty());

    // Node B's host accepts.
    hub_.onRoutedFrame(RoutedFrame{"answer", controllerId, "r-1", RoutedFrame::Effect::accepted, controllerId,
                                   "123456782", "node-b", 0,
                                   R"({"t":"answer","req":"r-1","accepted":true,"rights":["control"],"reason":null})"});
    const auto answer = controller->take();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer[0]["accepted"]);

    cluster.holders.erase("123456782");  // no lookup needed: the request knows the node
    send(controller, {{"t", "sdp"}, {"req", "r-1"}, {"to", "123456782"}, {"sdp", {{"type", "offer"}, {"sdp", "v=0"}}}});
    ASSERT_EQ(cluster.sent.size(), 2u);
    EXPECT_EQ(cluster.sent[1].first, "node-b");
    EXPECT_EQ(cluster.sent[1].second.effect, RoutedFrame::Effect::relay);
    // Someone outside the request gets nothing through.
    auto other = open();
    registerOn(other, 3);
    send(other, {{"t", "bye"}, {"req", "r-1"}, {"to", "123456782"}});
    EXPECT_EQ(other->take().at(0)["code"], "unknown_request");
    EXPECT_EQ(cluster.sent.size(), 2u);
}

// A host here gets an "incoming" from node B and answers; the answer goes back to node B. A
// request to a device whose node is gone is answered "host_offline".
TEST_F(SignalingHubClusterTest, FramesFromAnotherNodeReachTheHostAndItsAnswerGoesBack)
{
    auto host = open();
    const std::string hostId = registerOn(host, 1);
    hub_.onRoutedFrame(RoutedFrame{"incoming", hostId, "r-9", RoutedFrame::Effect::incoming, "111111118", hostId,
                                   "node-b", 0, R"({"t":"incoming","req":"r-9"})"});
    EXPECT_EQ(host->take().at(0)["t"], "incoming");
    send(host, {{"t", "answer"}, {"req", "r-9"}, {"accepted", false}, {"rights", Json::array()}, {"reason", "busy"}});
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].first, "node-b");
    EXPECT_EQ(cluster.sent[0].second.to, "111111118");
    EXPECT_EQ(cluster.sent[0].second.effect, RoutedFrame::Effect::refused);

    cluster.holders["222222226"] = "node-gone";
    send(host, connect("r-10", "222222226"));
    EXPECT_EQ(host->take().at(0)["code"], "host_offline");
}

// One socket per device across nodes, presence from other nodes, and the shared limit.
TEST_F(SignalingHubClusterTest, ReplacementPresenceAndTheSharedLimit)
{
    auto watcher = open();
    registerOn(watcher, 1);
    send(watcher, {{"t", "presence_sub"}, {"ids", {"123456782"}}});
    watcher->take();
    hub_.onRemotePresence("123456782", true, 1000);
    const auto push = watcher->take();
    ASSERT_EQ(push.size(), 1u);
    EXPECT_EQ(push[0]["items"][0]["online"], true);

    // This node's socket of a device that went to node B is closed, and the device is not let go
    // (node B holds it now).
    auto moved = open();
    send(moved, {{"t", "register"},
                 {"pubkey", key(2)},
                 {"device_token", nullptr},
                 {"device", {{"name", "Desk"}, {"platform", "linux"}}},
                 {"accepts_incoming", true},
                 {"trusted", false}});
    const Json registered = moved->take().at(0);
    const std::string movedId = registered["pv_id"];
    cluster.holders[movedId] = "node-b";
    hub_.onRemoteReplaced(movedId);
    EXPECT_EQ(moved->closeCode, 4000);
    hub_.onClose(*moved);
    EXPECT_EQ(cluster.holders[movedId], "node-b");
    // It comes back here: node B is told to close its socket.
    auto back = open();
    send(back, {{"t", "register"},
                {"pubkey", key(2)},
                {"device_token", registered["device_token"]},
                {"device", {{"name", "Desk"}, {"platform", "linux"}}},
                {"accepts_incoming", true},
                {"trusted", false}});
    EXPECT_EQ(back->take().at(0)["pv_id"], movedId);
    EXPECT_EQ(cluster.replaced, (std::vector<std::pair<std::string, std::string>>{{"node-b", movedId}}));

    auto host = open();
    const std::string hostId = registerOn(host, 3);
    cluster.attemptLimit = 1;
    send(watcher, connect("r-1", hostId));
    EXPECT_EQ(host->take().at(0)["t"], "incoming");
    send(watcher, connect("r-2", hostId));
    const auto refused = watcher->take();
    EXPECT_EQ(refused.at(0)["code"], "rate_limited");
    EXPECT_EQ(refused.at(0)["retry_after"], 7);
}

}  // namespace
}  // namespace pv::server
