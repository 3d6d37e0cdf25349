#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QPointF>

#include "app/services/native/input_injector.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pv {

class Clock;
class Timer;

// Where the remote view's input goes: the session engine in the program, a recorder in tests.
class RemoteInputSink {
public:
    virtual ~RemoteInputSink() = default;
    virtual void mouseMove(double x, double y) = 0;
    virtual void mouseButton(MouseButton button, bool down, double x, double y) = 0;
    virtual void wheel(double x, double y, double dx, double dy) = 0;
    virtual void key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down) = 0;
};

// The remote view's input rules, apart from widgets: at most one pointer move per 16 ms (the latest),
// wheel deltas summed over 16 ms, the held buttons reported in the order left, right, middle, touch
// presses never overtaking their move, keys with auto-repeat as repeated presses, and everything
// held released when the view loses the focus or the pointer, or goes. Positions are normalised
// (fractions of the host picture). Main thread only; the sink and clock outlive it.
class RemoteInput final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteInput)
public:
    static constexpr std::chrono::milliseconds throttle{16};
    // Button mask bits.
    static constexpr int leftBit = 1, rightBit = 2, middleBit = 4;

    RemoteInput(RemoteInputSink& sink, Clock& clock, QObject* parent = nullptr);
    ~RemoteInput() override;

    // A mouse press: the buttons now down, at a position (none on the letterbox bars: ignored).
    void pointerDown(int buttons, std::optional<QPointF> at);
    // A move or hover: the buttons down during it (0 for a hover).
    void pointerMove(std::optional<QPointF> at, int buttons);
    // A release or cancel: everything up, at the position or the last one inside the picture.
    void pointerUp(std::optional<QPointF> at);
    // The touch path: any waiting move goes first, then the button at the last position.
    void button(MouseButton which, bool down);
    // Through the throttle.
    void move(const QPointF& at);
    // Logical pixels; positive dy scrolls down.
    void wheel(const QPointF& delta);
    // Keys by HID usage; `text` only on presses. A repeat is another press; the release of a repeat
    // pair is dropped by the caller.
    void keyDown(std::uint16_t usage, std::optional<std::string> text, std::vector<std::string> mods);
    void keyUp(std::uint16_t usage, std::vector<std::string> mods);
    // Focus lost or pointer left: every held button and key goes up at the last position.
    void releaseAll();

    QPointF lastNormalized() const { return last_; }
    int heldButtons() const { return held_; }

private:
    void syncButtons(int mask, const QPointF& at);
    void flushMove();
    void flushWheel();

    RemoteInputSink& sink_;
    Clock& clock_;
    QPointF last_{0.5, 0.5};
    std::optional<QPointF> pendingMove_;
    std::unique_ptr<Timer> moveTimer_;
    QPointF wheelAccum_;
    std::unique_ptr<Timer> wheelTimer_;
    int held_ = 0;
    std::set<std::uint16_t> heldKeys_;
};

}  // namespace pv
