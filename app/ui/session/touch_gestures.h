#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QPointF>

#include "app/ui/session/remote_touch_handler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

class Clock;
class RemoteInput;
class Timer;
class ViewGeometry;

// How one finger drives the host: as a touchpad (relative cursor, tap clicks at the cursor) or as
// the pointer itself (tap clicks under the finger, hold right-clicks, touch-and-move drags).
enum class PointerMode { trackpad, direct };

// The pointer mode for the setting ("trackpad", "direct") or, for anything else, by the window:
// direct when its shortest side is at least 600 logical pixels.
PointerMode defaultPointerMode(const std::string& setting, const QSizeF& windowSize);
// The machine has a touchscreen (QInputDevice): the remote view then takes finger events itself.
bool hasTouchScreen();

// Turns finger touches on the remote view into mouse actions on the host (through RemoteInput) and
// into local zoom and pan of the picture (through the shared ViewGeometry): taps, drags, a
// two-finger tap (right click, trackpad), two-finger scroll with inertia and pinch zoom. Positions
// are local logical pixels; times are the events' time stamps. Main thread only; the input,
// geometry and clock outlive it.
class TouchGestures final : public QObject, public RemoteTouchHandler {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TouchGestures)
public:
    using Time = std::chrono::milliseconds;
    static constexpr double slop = 10;                   // px before a touch counts as moving
    static constexpr Time tapTime{560};                  // longest tap
    static constexpr Time doubleTapTime{320};            // tap, then touch again to drag
    static constexpr double doubleTapDistance = 48;
    static constexpr Time longPressTime{480};            // direct mode: right click
    static constexpr Time directDragDelay{180};          // direct mode: earlier moves are a swipe
    static constexpr Time twoFingerTapTime{420};
    static constexpr Time flingTick{16};

    enum class Gesture {
        idle, one, oneAfterTap, trackpadMove, trackpadDrag, directPending, directDrag, longPressed,
        two, scroll, pinch, done
    };

    TouchGestures(RemoteInput& input, ViewGeometry& geometry, Clock& clock, std::function<void()> viewChanged = {},
                  QObject* parent = nullptr);
    ~TouchGestures() override;

    void setMode(PointerMode mode) { mode_ = mode; }
    PointerMode mode() const { return mode_; }
    QPointF cursor() const { return cursor_; }
    // The view sent a mouse position of its own: the touch cursor follows it.
    void setCursor(const QPointF& normalized) { cursor_ = normalized; }
    Gesture state() const { return state_; }
    bool flinging() const { return flingTimer_ != nullptr; }

    void down(int pointer, const QPointF& local, Time time) override;
    void move(int pointer, const QPointF& local, Time time) override;
    void up(int pointer, const QPointF& local, Time time) override;
    void cancel(int pointer) override;
    QPointF touchCursor() const override { return cursor_; }
    void setTouchCursor(const QPointF& normalized) override { cursor_ = normalized; }
    void dispose();

private:
    void setCursorAndSend(const QPointF& n);
    void click(int button);
    void release();
    void startDirectDrag(const QPointF& p);
    void relativeMove(const QPointF& delta);
    void onLongPress();
    void startTwo(Time time);
    void updateTwo(Time time);
    std::pair<QPointF, double> focalAndSpread() const;
    void startFling(Time liftTime);
    void stopFling();
    const QPointF* position(int pointer) const;

    RemoteInput& input_;
    ViewGeometry& geometry_;
    Clock& clock_;
    std::function<void()> viewChanged_;
    PointerMode mode_ = PointerMode::trackpad;
    QPointF cursor_{0.5, 0.5};
    std::vector<std::pair<int, QPointF>> pointers_;  // in order of first contact
    Gesture state_ = Gesture::idle;
    std::optional<int> primary_;
    QPointF downPosition_, lastPosition_;
    Time downTime_{0};
    std::unique_ptr<Timer> longPressTimer_;
    bool dragging_ = false;
    std::optional<Time> lastTapTime_;
    QPointF lastTapPosition_;
    double startSpread_ = 1;
    QPointF startFocal_, lastFocal_;
    double startScale_ = 1;
    QPointF focalScene_;
    Time twoStartTime_{0};
    bool twoSeen_ = false;
    std::vector<std::pair<Time, QPointF>> scrollSamples_;
    std::unique_ptr<Timer> flingTimer_;
    QPointF flingVelocity_;
};

}  // namespace pv
