/*
 * Implements the production Clock on QTimer, together with the helpers every Clock shares.
 * sleep(), singleShot() and periodic() all obtain their timer through createTimer(), so they work
 * the same on any Clock subclass.
 */
#include "app/engine/clock.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

namespace pv {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        // Precise timers keep millisecond accuracy instead of letting Qt coarsen long intervals.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    }
    void start(std::chrono::milliseconds interval, bool periodic) override
    {
        timer_.setSingleShot(!periodic);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    DateTime now() const override { return DateTime::now(); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
};

}  // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds interval)
{
    auto timer = createTimer();
    // A negative interval is clamped to zero. A zero single shot still fires on a later loop turn,
    // so sleep always yields.
    timer->start(std::max(interval, std::chrono::milliseconds(0)), false);
    // The timer belongs to this coroutine frame; destroying the task deletes the timer and so
    // cancels the wait.
    co_await qCoro(timer.get(), &Timer::timeout);
}

std::unique_ptr<Timer> Clock::singleShot(std::chrono::milliseconds interval, QObject* context,
                                         std::function<void()> fn)
{
    auto timer = createTimer();
    // With `context` as the receiver, Qt drops the connection when the context is destroyed, so fn
    // never runs after it.
    QObject::connect(timer.get(), &Timer::timeout, context, std::move(fn));
    timer->start(interval, false);
    return timer;
}

std::unique_ptr<Timer> Clock::periodic(std::chrono::milliseconds interval, QObject* context,
                                       std::function<void()> fn)
{
    auto timer = createTimer();
    QObject::connect(timer.get(), &Timer::timeout, context, std::move(fn));
    timer->start(interval, true);
    return timer;
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

}  // namespace pv
