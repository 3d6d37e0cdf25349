/*
 * A single loop coroutine takes the pending position, injects it and repeats until the slot is
 * empty, so positions pushed during an injection collapse into the newest one.
 */
#include "app/services/session/coalescing_mover.h"

#include "app/engine/debug_log.h"

#include <exception>
#include <string>
#include <utility>

namespace pv {

CoalescingMover::CoalescingMover(Inject inject) : s_(std::make_shared<State>())
{
    s_->inject = std::move(inject);
}

CoalescingMover::~CoalescingMover()
{
    // The loop holds its own shared_ptr to State, so this flag ends it after the move in flight,
    // and clearing the slot keeps that move the last.
    s_->stopped = true;
    s_->pending.reset();
}

void CoalescingMover::push(double x, double y)
{
    s_->pending = Position{x, y};
    if (!s_->running) run(s_);
}

void CoalescingMover::dropPending()
{
    s_->pending.reset();
}

QCoro::Task<> CoalescingMover::run(std::shared_ptr<State> state)
{
    state->running = true;
    while (!state->stopped) {
        const std::optional<Position> next = std::exchange(state->pending, std::nullopt);
        if (!next) break;
        try {
            co_await state->inject(next->x, next->y);
        } catch (const std::exception& e) {
            debugLog(std::string("peraview: mouseMove failed: ") + e.what());
            break;
        }
    }
    state->running = false;
}

}  // namespace pv
