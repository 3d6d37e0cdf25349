#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace pv {

namespace detail {
// Resumes the coroutine from the event loop, on a later turn (never inside the caller's stack).
void resumeLater(std::coroutine_handle<> handle);
}  // namespace detail

// A value that arrives once, later. Copies share one state: the first complete() wins and later
// ones are ignored. One coroutine may co_await it; it is resumed from the event loop (posted to the
// application object), never from inside complete(), so the completer may safely be destroyed by the
// resumed code. Needs a QCoreApplication. Main thread only.
template <typename T>
class Completion {
public:
    Completion() : s_(std::make_shared<State>()) {}

    // False (and nothing happens) when it was already completed.
    bool complete(T value) const
    {
        if (s_->value) return false;
        s_->value.emplace(std::move(value));
        if (auto h = std::exchange(s_->waiter, {})) detail::resumeLater(h);
        return true;
    }
    bool isComplete() const { return s_->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<typename Completion::State> s;
        bool await_ready() const noexcept { return s->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { s->waiter = h; }
        T await_resume() { return std::move(*s->value); }
    };
    Awaiter operator co_await() const { return Awaiter{s_}; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> s_;
};

}  // namespace pv
