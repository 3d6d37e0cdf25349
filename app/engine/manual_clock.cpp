/*
 * Implements the test clock. Timers it creates are queued by due time in microseconds, then by a
 * start sequence number. advance() takes due entries in that order and sets now to each due time
 * before firing. Each ManualTimer holds a raw pointer to its clock and removes its own entry when
 * stopped or destroyed.
 */
#include "app/engine/manual_clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace pv {

class ManualClock::ManualTimer final : public Timer {
public:
    explicit ManualTimer(ManualClock* clock) : clock_(clock) {}
    ~ManualTimer() override { stop(); }

    void start(std::chrono::milliseconds interval, bool periodic) override
    {
        stop();
        // The interval is converted to microseconds. A negative interval counts as zero, so the
        // timer falls due at the current time.
        interval_ = std::max<std::int64_t>(0, std::chrono::microseconds(interval).count());
        periodic_ = periodic;
        clock_->schedule(this, clock_->now_.microsecondsSinceEpoch() + interval_);
    }
    void stop() override
    {
        if (scheduled_) clock_->unschedule(this);
    }
    bool isActive() const override { return scheduled_; }

    ManualClock* clock_;
    std::int64_t interval_ = 0;
    bool periodic_ = false;
    bool scheduled_ = false;
    Key key_{};
};

ManualClock::ManualClock(DateTime start) : now_(start.toLocal()) {}

ManualClock::~ManualClock()
{
    // Marks every queued timer unscheduled, so a timer that outlives the clock does not call back
    // into it when it is stopped.
    for (auto& [key, timer] : queue_) timer->scheduled_ = false;
}

std::unique_ptr<Timer> ManualClock::createTimer() { return std::make_unique<ManualTimer>(this); }

void ManualClock::schedule(ManualTimer* t, std::int64_t dueUs)
{
    // The sequence number breaks ties: timers due at the same microsecond fire in the order they
    // were started.
    t->key_ = {dueUs, sequence_++};
    t->scheduled_ = true;
    queue_.emplace(t->key_, t);
}

void ManualClock::unschedule(ManualTimer* t)
{
    queue_.erase(t->key_);
    t->scheduled_ = false;
}

void ManualClock::advance(std::chrono::milliseconds interval)
{
    const std::int64_t end = now_.microsecondsSinceEpoch() + std::chrono::microseconds(interval).count();
    // Runs events that were already posted before any timer fires.
    QCoreApplication::processEvents();
    while (!queue_.empty() && queue_.begin()->first.first <= end) {
        auto it = queue_.begin();
        QPointer<ManualTimer> timer = it->second;
        now_ = DateTime::fromMicrosecondsSinceEpoch(it->first.first, false);
        unschedule(timer);
        // A periodic timer is rescheduled before its timeout is emitted, so a callback that stops
        // it removes the new entry. A zero interval becomes 1 µs, so the loop cannot spin at one
        // instant; a zero timer fired at 10:00:00 is due again 1 µs later.
        if (timer->periodic_) schedule(timer, now_.microsecondsSinceEpoch() + std::max<std::int64_t>(timer->interval_, 1));
        emit timer->timeout();
        QCoreApplication::processEvents();
    }
    // Time ends at the interval's end even when no timer fell due exactly there.
    now_ = DateTime::fromMicrosecondsSinceEpoch(end, false);
}

}  // namespace pv
