#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/clock.h"
#include "app/engine/method_value.h"
#include "app/protocol/control_messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pv {

class InputInjector;

// The host's pointer shape for a controller that draws the pointer itself (the video leaves it out):
// every 50 ms the native cursor image is asked for with the last serial sent, and a "cursor" message
// goes out only when the native side reports a new shape. Never more than one request in flight.
// Main thread only; clock and input outlive the sender.
class CursorShapeSender final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CursorShapeSender)
public:
    static constexpr std::chrono::milliseconds interval{50};

    struct Hooks {
        std::function<bool()> canSend;                   // a key exists and the control channel is open
        std::function<void(const ControlCursor&)> send;  // one control message
        std::function<void(const std::string&)> log;     // one log line
    };

    CursorShapeSender(Clock& clock, InputInjector& input, Hooks hooks, QObject* parent = nullptr);

    // Stops polling and forgets the serial; with `run`, polls again from the current shape on.
    void restart(bool run);
    // Stops polling; an answer still in flight is dropped.
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    std::int64_t serial() const { return serial_; }

    // The control message for a native cursor image; throws std::runtime_error when a key is missing
    // or of the wrong type ("sw" may be absent: 0).
    static ControlCursor messageFor(const MethodValue::Map& image);

private:
    QCoro::Task<> poll();

    Clock& clock_;
    InputInjector& input_;
    Hooks hooks_;
    std::unique_ptr<Timer> timer_;
    std::int64_t serial_ = -1;
    bool inFlight_ = false;
    std::uint64_t generation_ = 0;  // bumped by restart/stop: older answers are dropped
};

}  // namespace pv
