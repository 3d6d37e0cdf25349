#pragma once

#include "app/engine/clock.h"
#include "app/engine/completion.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace pv {

// Awaits `task` for at most `limit` of `clock`'s time. Gives the task's value, or no value when the
// limit passed first: the task then runs on, detached, and its late result is dropped (QCoro cannot
// cancel a coroutine). An exception of the task before the limit is rethrown. Main thread only.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(Clock& clock, std::chrono::milliseconds limit, QCoro::Task<T> task)
{
    static_assert(!std::is_void_v<T>, "withTimeout needs a task with a value");
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    Completion<Outcome> done;

    // Parameters by value: the runner may outlive this frame.
    auto runner = [](QCoro::Task<T> inner, Completion<Outcome> done) -> QCoro::Task<> {
        try {
            T value = co_await std::move(inner);  // not inside a braced initialiser: GCC 12 miscompiles that
            done.complete(Outcome{std::move(value), nullptr});
        } catch (...) {
            done.complete(Outcome{std::nullopt, std::current_exception()});
        }
    }(std::move(task), done);

    std::unique_ptr<Timer> timer;
    if (!done.isComplete()) {
        timer = clock.createTimer();
        QObject::connect(timer.get(), &Timer::timeout, [done] { done.complete(Outcome{}); });
        timer->start(limit, false);
    }
    Outcome outcome = co_await done;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(outcome.value);
}

}  // namespace pv
