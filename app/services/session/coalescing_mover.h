#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pv {

// Injects pointer moves one at a time and always the newest: while a move is in flight, newer
// positions overwrite each other in one pending slot, and only the latest is injected next. Moves
// never queue up behind each other, so the pointer never lags behind the controller.
//
// Main thread only. The mover may be destroyed while a move is in flight: the running loop keeps
// its own state and stops after that move.
class CoalescingMover final {
public:
    // Injects one move and completes when the native side answered.
    using Inject = std::function<QCoro::Task<>(double x, double y)>;

    explicit CoalescingMover(Inject inject);
    ~CoalescingMover();
    CoalescingMover(const CoalescingMover&) = delete;
    CoalescingMover& operator=(const CoalescingMover&) = delete;

    // Puts the position in the pending slot and starts the loop when none runs. A failed injection
    // stops the loop; the next push starts a new one.
    void push(double x, double y);
    // Forgets the pending position (a click carries its own, and must not be followed by a stale move).
    void dropPending();
    bool isRunning() const { return s_->running; }

private:
    struct Position {
        double x, y;
    };
    struct State {
        Inject inject;
        std::optional<Position> pending;
        bool running = false;
        bool stopped = false;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state);

    std::shared_ptr<State> s_;
};

}  // namespace pv
