#pragma once

#include "app/engine/clock.h"

#include <cstdint>
#include <map>
#include <utility>

namespace pv {

// A clock for tests: time stands still until advance() moves it; due timers then fire in order of
// their due time (then of their start), each seeing now() equal to its due time. Main thread only.
class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime::local({2026, 1, 15, 10, 0, 0}));
    ~ManualClock() override;

    DateTime now() const override { return now_; }
    std::unique_ptr<Timer> createTimer() override;

    // Moves time forward, firing every timer that falls due on the way, and the timers that those
    // callbacks start, as long as they fall due within the interval. Posted events are processed
    // after each firing so coroutines resumed by it run on.
    void advance(std::chrono::milliseconds interval);
    // Number of active timers (for tests that check something was cancelled).
    int activeTimers() const { return static_cast<int>(queue_.size()); }

private:
    class ManualTimer;
    friend class ManualTimer;
    using Key = std::pair<std::int64_t, std::uint64_t>;  // due time (µs), start sequence

    void schedule(ManualTimer* t, std::int64_t dueUs);
    void unschedule(ManualTimer* t);

    DateTime now_;
    std::uint64_t sequence_ = 0;
    std::map<Key, ManualTimer*> queue_;
};

}  // namespace pv
