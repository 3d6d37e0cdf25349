/*
 * Checks that Server::stop waits for a token sweep that is already running on an I/O thread
 * instead of starting beside it. A wrapper token store makes the first sweep after arm() signal a
 * promise, sleep 300 ms and record when it ended. The log sink records when a line containing
 * "stopping" was written. The test calls stop() while that sweep sleeps and requires the stop line
 * to come no earlier than the sweep's end.
 */
#include "server/net/server.h"

#include "server/log/server_log.h"
#include "server/store/sqlite_stores.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace pv::server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Forwards to a real store; the first clean-up after arm() holds its thread for a while and
// reports when it started and ended.
class SlowSweepTokenStore final : public TokenStore {
public:
    explicit SlowSweepTokenStore(TokenStore& inner) : inner_(inner) {}

    void arm() { armed_ = true; }
    std::future<void> entered() { return entered_.get_future(); }
    Clock::time_point endedAt() const { return endedAt_; }

    void insert(const AuthSession& s) override { inner_.insert(s); }
    std::optional<AuthSession> findByAccessHash(std::string_view h) override { return inner_.findByAccessHash(h); }
    RotateOutcome rotate(std::string_view p, const AuthSession& n, std::int64_t now, AuthSession* out) override
    {
        return inner_.rotate(p, n, now, out);
    }
    void replaceTokens(const AuthSession& s) override { inner_.replaceTokens(s); }
    void remove(std::string_view id) override { inner_.remove(id); }
    void removeOthers(std::string_view a, std::string_view k) override { inner_.removeOthers(a, k); }
    std::int64_t removeExpired(std::int64_t nowMs) override
    {
        // exchange tests and clears the flag in one step, so only one sweep sleeps, and set_value,
        // which a promise allows only once, is never reached by later sweeps.
        if (armed_.exchange(false)) {
            entered_.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            endedAt_ = Clock::now();
        }
        return inner_.removeExpired(nowMs);
    }

private:
    TokenStore& inner_;
    std::atomic<bool> armed_{false};
    std::promise<void> entered_;
    Clock::time_point endedAt_{};
};

// A stop asked while a sweep runs on one I/O thread waits for that sweep instead of running beside
// it on another thread (where it would cancel the sweep timer while the sweep re-arms it).
TEST(ServerTest, StopWaitsForARunningSweep)
{
    const fs::path dir = test::freshTestDir("pv-server");
    fs::create_directories(dir);
    ServerConfig config;
    config.listenPort = 0;
    config.tlsMode = TlsMode::plain;
    // Two I/O threads let the stop and the sweep land on different threads, and a 10 ms sweep
    // interval makes the armed sweep start soon after run(). The low Argon2 cost keeps setup
    // quick.
    config.threads = 2;
    config.sweepInterval = std::chrono::milliseconds(10);
    config.argon2MemoryKiB = 64;
    config.argon2Iterations = 1;
    config.dataKeyFile = (dir / "data.key").string();

    SqliteStores sqlite(":memory:");
    SlowSweepTokenStore tokens(sqlite.tokens);
    Stores stores = sqlite.all();
    // The same stores as the SQLite set, except that tokens go through the slow wrapper, so the
    // server's sweep reaches it.
    Stores slow{stores.devices, stores.accounts, tokens, stores.contacts, stores.history, stores.telemetry};

    std::mutex mutex;
    Clock::time_point stopLoggedAt{};
    // Log lines may come from the server's threads, so the time is written under the mutex that
    // the test also takes before reading it.
    ServerLog log(LogLevel::info, [&](std::string_view line) {
        std::lock_guard lock(mutex);
        if (line.find("stopping") != std::string_view::npos) stopLoggedAt = Clock::now();
    });
    Server server(config, slow, log);
    // The future is taken before arm() and before the server starts, so the sweep has a promise to
    // set when it enters.
    auto entered = tokens.entered();
    tokens.arm();
    std::thread runner([&] { server.run({}); });
    // Returns once the sweep is inside its 300 ms sleep, so stop() below is called while the sweep
    // still runs.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    server.stop();
    runner.join();

    std::lock_guard lock(mutex);
    ASSERT_NE(stopLoggedAt, Clock::time_point{});
    // Read only after run() has returned, so both times are final; a stop logged before endedAt
    // means stop ran while the sweep was still running.
    EXPECT_GE(stopLoggedAt, tokens.endedAt()) << "the stop began while the sweep was still running";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pv::server
