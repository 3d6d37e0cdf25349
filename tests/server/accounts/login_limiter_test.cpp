#include "server/accounts/login_limiter.h"
#include "tests/server/support/fake_server_clock.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

// Each row: move the clock, then fail (or succeed), then the wait the key must show.
TEST(LoginLimiterTest, DelaysGrowAfterTheFreeFailuresAndFadeAway)
{
    FakeServerClock clock;
    LoginLimiter limiter(LoginLimiter::Policy{3, 1'000, 8'000, 60'000}, clock);
    enum class Act { fail, succeed, none };
    struct Row {
        std::int64_t advanceMs;
        Act act;
        std::optional<std::int64_t> wait;
    };
    const Row rows[] = {
        {0, Act::fail, std::nullopt},  // 1
        {0, Act::fail, std::nullopt},  // 2
        {0, Act::fail, std::nullopt},  // 3: the last free one
        {0, Act::fail, 1},             // 4: 1 s
        {1'000, Act::none, std::nullopt},
        {0, Act::fail, 2},  // 5: 2 s
        {1'500, Act::none, 1},
        {500, Act::fail, 4},    // 6: 4 s
        {4'000, Act::fail, 8},  // 7: 8 s
        {8'000, Act::fail, 8},  // 8: capped at 8 s
        {8'000, Act::succeed, std::nullopt},
        {0, Act::fail, std::nullopt},  // counting starts again
        {0, Act::fail, std::nullopt},
        {0, Act::fail, std::nullopt},
        {60'000, Act::fail, std::nullopt},  // an hour-long pause (here a minute) forgets the failures
    };
    int line = 0;
    for (const Row& r : rows) {
        ++line;
        clock.advanceMs(r.advanceMs);
        if (r.act == Act::fail) limiter.fail("account:ann");
        if (r.act == Act::succeed) limiter.succeed("account:ann");
        EXPECT_EQ(limiter.wait("account:ann"), r.wait) << "row " << line;
    }
    EXPECT_FALSE(limiter.wait("account:bob"));

    clock.advanceMs(60'000);
    limiter.prune();
    EXPECT_EQ(limiter.keyCountForTests(), 0u);
}

}  // namespace
}  // namespace pv::server
