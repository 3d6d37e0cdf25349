/*
 * Checks that the signaling hub writes waiting registrations as one batch and answers each socket
 * only after its row is stored. HeldRunner keeps posted store work until runAll, so registrations
 * pile up as they would on a busy server. FailingDeviceStore wraps the SQLite device store so that
 * either the whole batch commit fails or one insert fails after writing its row. Each test
 * compares the frames each socket received, its resume count and the stored device count before
 * and after the held work runs.
 */
#include "server/signaling/signaling_hub.h"

#include "app/util/base64.h"
#include "server/store/sqlite_account_store.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_device_store.h"
#include "tests/server/support/fake_connection.h"
#include "tests/server/support/fake_server_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>

namespace pv::server {
namespace {

// Holds posted store work until the test runs it, so registrations pile up as on a busy server.
class HeldRunner final : public WorkRunner {
public:
    // Work is only queued here; nothing touches the store until the test calls runAll.
    void post(std::function<void()> work) override { held.push_back(std::move(work)); }
    void runAll()
    {
        while (!held.empty()) {
            // The loop runs until the queue is empty, so work posted by a running job also runs
            // before runAll returns.
            auto work = std::move(held.front());
            held.pop_front();
            work();
        }
    }
    std::deque<std::function<void()>> held;
};

// The real SQLite store, with a commit that can fail and a device name whose write fails after
// the row was written.
class FailingDeviceStore final : public DeviceStore {
public:
    explicit FailingDeviceStore(SqliteDeviceStore& real) : real_(real) {}

    bool failCommit = false;

    std::optional<DeviceRecord> findById(std::string_view id) override { return real_.findById(id); }
    std::optional<DeviceRecord> findByTokenHash(std::string_view h) override { return real_.findByTokenHash(h); }
    std::optional<DeviceRecord> findByHardwareId(std::string_view h) override { return real_.findByHardwareId(h); }
    std::vector<DeviceRecord> findByAccount(std::string_view a) override { return real_.findByAccount(a); }
    InsertResult insert(const DeviceRecord& d) override
    {
        const InsertResult r = real_.insert(d);
        // The row is written before the throw, as if the disk failed after the insert, so the hub
        // must roll back this one device by itself.
        if (d.name == "broken disk") throw std::runtime_error("disk I/O error");
        return r;
    }
    void update(const DeviceRecord& d) override { real_.update(d); }
    void setLastSeen(std::string_view id, std::int64_t ms) override { real_.setLastSeen(id, ms); }
    void setTrustedOptIn(std::string_view id, bool on) override { real_.setTrustedOptIn(id, on); }
    bool link(std::string_view id, std::string_view a, std::string_view f, std::int64_t ms) override
    {
        return real_.link(id, a, f, ms);
    }
    void unlink(std::string_view id) override { real_.unlink(id); }
    void commitTogether(const std::function<void()>& work) override
    {
        // The throw comes inside the real commitTogether after all the work has run, so the real
        // store sees the whole batch fail. The failed-commit test shows none of it stays.
        real_.commitTogether([&] {
            work();
            if (failCommit) throw std::runtime_error("database is full");
        });
    }
    void undoIfThrows(const std::function<void()>& work) override { real_.undoIfThrows(work); }
    std::int64_t deviceCount() override { return real_.deviceCount(); }
    void flush() override { real_.flush(); }

private:
    SqliteDeviceStore& real_;
};

class RegistrationBatchTest : public ::testing::Test {
protected:
    // Every call opens a new socket and sends a register with no token. Each one makes a new
    // device even though all use the same key of 32 bytes of 7.
    std::shared_ptr<FakeConnection> registering(const std::string& name)
    {
        auto c = std::make_shared<FakeConnection>(++nextId_);
        hub.onOpen(c);
        const Json m = {{"t", "register"},          {"pubkey", base64::encode(Bytes(32, 7))},
                        {"device_token", nullptr},  {"device", {{"name", name}, {"platform", "linux"}}},
                        {"accepts_incoming", true}, {"trusted", false}};
        // onText returns false because the register waits on store work; the socket is resumed
        // only when that work runs.
        EXPECT_FALSE(hub.onText(c, m.dump()));
        return c;
    }

    // Members are built in declaration order, so the database, the stores, the clock, metrics, log
    // and runner all exist before the hub that takes them.
    SqliteDatabase db{":memory:"};
    SqliteDeviceStore real{db};
    FailingDeviceStore store{real};
    SqliteAccountStore accounts{db};
    TrustPolicy trust{store, accounts};
    FakeServerClock clock;
    Metrics metrics;
    ServerLog log{LogLevel::error, [](std::string_view) {}};
    HeldRunner storeWork;
    SignalingHub hub{store,   trust, clock,    IceServers({}, {}, "", std::chrono::seconds(60)), SignalingHub::Limits{},
                     metrics, log,   storeWork};
    std::uint64_t nextId_ = 0;
};

TEST_F(RegistrationBatchTest, WaitingRegistrationsAreStoredTogetherAndAnsweredOnlyOnceStored)
{
    std::vector<std::shared_ptr<FakeConnection>> sockets;
    for (int i = 0; i < 5; ++i) sockets.push_back(registering("desk " + std::to_string(i)));
    // Five registrations post one job, not five: the first starts a batch and the rest join it
    // while it is still held.
    EXPECT_EQ(storeWork.held.size(), 1u);  // one batch for all five
    for (auto& c : sockets) EXPECT_TRUE(c->take().empty()) << "answered before it was stored";
    // Nothing has been written yet, so any answer seen above would have come before storing.
    EXPECT_EQ(store.deviceCount(), 0);

    storeWork.runAll();
    std::set<std::string> ids;
    for (auto& c : sockets) {
        auto frames = c->take();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0]["t"], "registered");
        ids.insert(frames[0]["pv_id"].get<std::string>());
        // Each socket was resumed exactly once, when its registration finished.
        EXPECT_EQ(c->resumes, 1);
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(store.deviceCount(), 5);

    // Once the queue is empty, a later registration starts a batch of its own.
    auto late = registering("late");
    // The earlier batch has already run, so this registration posts a job of its own.
    EXPECT_EQ(storeWork.held.size(), 1u);
    storeWork.runAll();
    EXPECT_EQ(late->take().at(0)["t"], "registered");
}

TEST_F(RegistrationBatchTest, FailedCommitAnswersEveryoneInTheBatchWithAnErrorAndStoresNothing)
{
    store.failCommit = true;
    auto a = registering("a");
    auto b = registering("b");
    storeWork.runAll();
    for (auto& c : {a, b}) {
        auto frames = c->take();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0]["t"], "error");
        EXPECT_EQ(frames[0]["code"], "internal");
        // The error still resumes the socket, so the device can send register again on it.
        EXPECT_EQ(c->resumes, 1);  // the socket reads on: the device may try again
    }
    EXPECT_EQ(store.deviceCount(), 0);

    // The same sockets register once the database works again.
    store.failCommit = false;
    // Sent straight to onText because socket a is already open; registering() would open another
    // one.
    hub.onText(a, Json({{"t", "register"},
                        {"pubkey", base64::encode(Bytes(32, 7))},
                        {"device_token", nullptr},
                        {"device", {{"name", "a"}, {"platform", "linux"}}},
                        {"accepts_incoming", true},
                        {"trusted", false}})
                      .dump());
    storeWork.runAll();
    EXPECT_EQ(a->take().at(0)["t"], "registered");
    EXPECT_EQ(store.deviceCount(), 1);
}

TEST_F(RegistrationBatchTest, OneFailedRegistrationIsUndoneWithoutTheRestOfItsBatch)
{
    auto before = registering("before");
    auto broken = registering("broken disk");
    auto after = registering("after");
    storeWork.runAll();
    EXPECT_EQ(before->take().at(0)["t"], "registered");
    EXPECT_EQ(after->take().at(0)["t"], "registered");
    const auto refused = broken->take();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["code"], "internal");
    // Two rows, not three. The insert for "broken disk" wrote its row, threw, and was undone
    // without undoing "before" or "after".
    EXPECT_EQ(store.deviceCount(), 2);  // its half-written row is gone
}

}  // namespace
}  // namespace pv::server
