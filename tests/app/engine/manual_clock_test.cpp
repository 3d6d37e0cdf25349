/*
 * Tests ManualClock, which moves time only when advance is called. The tests check that due timers
 * fire in due order with now() set to each timer's due time, and that deleting or stopping a timer
 * cancels it. They also check that timers started inside callbacks fire in the same advance, and
 * that sleep resumes a coroutine only once time reaches it.
 */
#include "app/engine/manual_clock.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QObject>

#include <string>
#include <vector>

namespace pv {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, FiresDueTimersInOrderWithNowAtTheirDueTime)
{
    ManualClock clock;
    const DateTime t0 = clock.now();
    QObject ctx;
    std::vector<std::pair<std::string, std::int64_t>> fired;
    auto record = [&](std::string name) {
        // now() differences count microseconds, so dividing by 1000 records the firing time in
        // milliseconds.
        return [&, name] { fired.emplace_back(name, (clock.now() - t0).count() / 1000); };
    };
    auto c = clock.singleShot(300ms, &ctx, record("c"));
    auto a = clock.singleShot(100ms, &ctx, record("a"));
    auto b = clock.singleShot(100ms, &ctx, record("b"));  // same due time: start order
    auto p = clock.periodic(250ms, &ctx, record("p"));

    // Only a and b, both due at 100 ms, fall within 120 ms.
    clock.advance(120ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 100}, {"b", 100}}));
    fired.clear();
    // Advancing to 620 ms fires p at 250, c at 300 and p at 500. The next p, at 750, is not yet
    // due.
    clock.advance(500ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::int64_t>>{{"p", 250}, {"c", 300}, {"p", 500}}));
    // 120 ms + 500 ms = 620 ms, which is 620000 microseconds.
    EXPECT_EQ((clock.now() - t0).count(), 620'000);
}

TEST(ManualClock, DeletingOrStoppingATimerCancelsIt)
{
    ManualClock clock;
    QObject ctx;
    int fired = 0;
    auto t = clock.singleShot(1s, &ctx, [&] { ++fired; });
    auto p = clock.periodic(1s, &ctx, [&] { ++fired; });
    EXPECT_EQ(clock.activeTimers(), 2);
    // Destroying the single-shot's handle cancels it, just as stop() cancels the periodic one.
    t.reset();
    p->stop();
    clock.advance(5s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualClock, TimersStartedByCallbacksFireWithinTheSameAdvance)
{
    ManualClock clock;
    QObject ctx;
    std::unique_ptr<Timer> second;
    int fired = 0;
    auto first = clock.singleShot(1s, &ctx, [&] {
        ++fired;
        // Started at 1 s and due at 2 s, so it still fires inside the same 2 s advance.
        second = clock.singleShot(1s, &ctx, [&] { ++fired; });
    });
    clock.advance(2s);
    EXPECT_EQ(fired, 2);
}

TEST(ManualClock, SleepResumesACoroutineOnlyWhenTimeReachesIt)
{
    ManualClock clock;
    bool done = false;
    // A named closure: a coroutine lambda's captures live in the closure, which must outlive it.
    auto body = [&]() -> QCoro::Task<> {
        co_await clock.sleep(65s);
        done = true;
    };
    auto task = body();
    // At 64 s the 65 s sleep is one second short, so the body must not have resumed.
    clock.advance(64s);
    EXPECT_FALSE(done);
    clock.advance(1s);
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace pv
