/*
 * Turns touch points on the remote view into remote mouse input, in one of two modes. In trackpad
 * mode, finger motion moves the cursor relatively and taps click; in direct mode, the touched
 * point becomes the cursor. down, move, up and cancel drive a state machine kept in state_, while
 * pointers_ holds the active touch ids and their positions. The first finger becomes primary_, and
 * only it drives one-finger gestures. A second finger leads to pinch zoom or scroll, and lifting
 * quickly out of a scroll starts a decaying fling on a Clock timer.
 */
#include "app/ui/session/touch_gestures.h"

#include <QInputDevice>
#include <QLineF>

#include "app/engine/clock.h"
#include "app/services/native/input_injector.h"
#include "app/ui/session/remote_input.h"
#include "app/ui/session/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace pv {
namespace {

// Button indices for click: any value other than rightButton gives a left click.
constexpr int leftButton = 0, rightButton = 1;

double length(const QPointF& p) { return std::hypot(p.x(), p.y()); }

}  // namespace

PointerMode defaultPointerMode(const std::string& setting, const QSizeF& windowSize)
{
    if (setting == "trackpad") return PointerMode::trackpad;
    if (setting == "direct") return PointerMode::direct;
    // With no explicit setting, a window whose shorter side is at least 600 px uses direct mode,
    // so 800x500 gives trackpad and 1024x768 gives direct.
    return std::min(windowSize.width(), windowSize.height()) >= 600 ? PointerMode::direct : PointerMode::trackpad;
}

bool hasTouchScreen()
{
    const QList<const QInputDevice*> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(),
                       [](const QInputDevice* d) { return d->type() == QInputDevice::DeviceType::TouchScreen; });
}

TouchGestures::TouchGestures(RemoteInput& input, ViewGeometry& geometry, Clock& clock, std::function<void()> viewChanged,
                             QObject* parent)
    : QObject(parent), input_(input), geometry_(geometry), clock_(clock), viewChanged_(std::move(viewChanged))
{
}

TouchGestures::~TouchGestures() { dispose(); }

const QPointF* TouchGestures::position(int pointer) const
{
    // Returns a pointer into pointers_, which stays valid only until the vector next changes.
    for (const auto& [id, p] : pointers_)
        if (id == pointer) return &p;
    return nullptr;
}

void TouchGestures::setCursorAndSend(const QPointF& n)
{
    cursor_ = n;
    input_.move(n);
    // Each cursor update is sent at once, and the view is then notified.
    if (viewChanged_) viewChanged_();
}

void TouchGestures::click(int button)
{
    const MouseButton b = button == rightButton ? MouseButton::right : MouseButton::left;
    input_.button(b, true);
    input_.button(b, false);
}

void TouchGestures::release()
{
    dragging_ = false;
    input_.button(MouseButton::left, false);
}

void TouchGestures::startDirectDrag(const QPointF& p)
{
    state_ = Gesture::directDrag;
    // The drag starts where the finger went down: the cursor moves there, the button is pressed,
    // and the cursor then moves to the current point. The remote side therefore sees the drag
    // cover the whole path.
    setCursorAndSend(geometry_.normalizeClamped(downPosition_));
    input_.button(MouseButton::left, true);
    dragging_ = true;
    setCursorAndSend(geometry_.normalizeClamped(p));
}

void TouchGestures::down(int pointer, const QPointF& local, Time time)
{
    // Any new touch stops a running fling.
    stopFling();
    // A second down for an id that is already tracked is ignored.
    if (position(pointer)) return;
    pointers_.emplace_back(pointer, local);
    if (pointers_.size() == 1) {
        primary_ = pointer;
        downPosition_ = lastPosition_ = local;
        downTime_ = time;
        twoSeen_ = false;
        // In trackpad mode, a touch within doubleTapTime and doubleTapDistance of the previous tap
        // enters oneAfterTap, and moving from that state presses the left button for tap-and-drag.
        const bool afterTap = mode_ == PointerMode::trackpad && lastTapTime_ && time - *lastTapTime_ <= doubleTapTime &&
                              QLineF(local, lastTapPosition_).length() < doubleTapDistance;
        state_ = afterTap ? Gesture::oneAfterTap : Gesture::one;
        // Long press exists only in direct mode. The timer calls onLongPress after longPressTime
        // unless it is reset first.
        if (mode_ == PointerMode::direct) longPressTimer_ = clock_.singleShot(longPressTime, this, [this] { onLongPress(); });
        return;
    }
    // A second finger turns a one-finger state into two-finger handling. In a drag, long press,
    // done or idle state, the extra finger is tracked but starts nothing.
    if (pointers_.size() == 2 && (state_ == Gesture::one || state_ == Gesture::oneAfterTap ||
                                  state_ == Gesture::directPending || state_ == Gesture::trackpadMove)) {
        longPressTimer_.reset();
        startTwo(time);
    }
}

void TouchGestures::move(int pointer, const QPointF& local, Time time)
{
    auto it = std::find_if(pointers_.begin(), pointers_.end(), [pointer](const auto& p) { return p.first == pointer; });
    if (it == pointers_.end()) return;
    it->second = local;
    const bool isPrimary = primary_ && *primary_ == pointer;
    switch (state_) {
    case Gesture::one:
    case Gesture::oneAfterTap:
        // Secondary fingers, and motion that stays within slop of the down point, leave the touch
        // a possible tap.
        if (!isPrimary || QLineF(local, downPosition_).length() < slop) return;
        longPressTimer_.reset();
        if (mode_ == PointerMode::trackpad) {
            if (state_ == Gesture::oneAfterTap) {
                state_ = Gesture::trackpadDrag;
                input_.button(MouseButton::left, true);
                dragging_ = true;
            } else {
                state_ = Gesture::trackpadMove;
            }
            lastTapTime_.reset();
            // lastPosition_ is still the down point here, so the first relative move also includes
            // the distance covered inside slop.
            relativeMove(local - lastPosition_);
            lastPosition_ = local;
        } else {
            state_ = Gesture::directPending;
            // Direct mode presses only once directDragDelay has passed since the touch went down;
            // motion before that only updates lastPosition_.
            if (time - downTime_ >= directDragDelay) startDirectDrag(local);
            lastPosition_ = local;
        }
        return;
    case Gesture::trackpadMove:
    case Gesture::trackpadDrag:
        if (!isPrimary) return;
        relativeMove(local - lastPosition_);
        lastPosition_ = local;
        return;
    case Gesture::directPending:
        if (!isPrimary) return;
        lastPosition_ = local;
        if (time - downTime_ >= directDragDelay) startDirectDrag(local);
        return;
    case Gesture::directDrag:
        if (!isPrimary) return;
        setCursorAndSend(geometry_.normalizeClamped(local));
        lastPosition_ = local;
        return;
    case Gesture::two:
    case Gesture::scroll:
    case Gesture::pinch:
        updateTwo(time);
        return;
    // idle, longPressed and done ignore motion until all fingers have lifted.
    default:
        return;
    }
}

void TouchGestures::relativeMove(const QPointF& delta)
{
    QSizeF ref = geometry_.contentSize();
    // Falls back to the viewport when the content size is empty, and does nothing if both are
    // empty.
    if (ref.width() <= 0 || ref.height() <= 0) ref = geometry_.viewport();
    if (ref.width() <= 0 || ref.height() <= 0) return;
    // Deltas longer than 12 px get 1.8 times the gain, and the gain shrinks as the zoom scale
    // grows. Dividing by the reference size keeps the cursor in normalized 0..1 coordinates,
    // clamped at the edges. For example, a 10 px move at scale 1 over a 1000 px width shifts x by
    // 10 × 1.25 / 1000 = 0.0125.
    const double gain = (length(delta) > 12 ? 1.8 : 1.0) * 1.25 / geometry_.scale();
    const QPointF next(std::clamp(cursor_.x() + delta.x() * gain / ref.width(), 0.0, 1.0),
                       std::clamp(cursor_.y() + delta.y() * gain / ref.height(), 0.0, 1.0));
    // The view is asked to reveal the new cursor position before that position is sent.
    geometry_.reveal(geometry_.localOf(next));
    setCursorAndSend(next);
}

void TouchGestures::onLongPress()
{
    // Called by the timer itself: it goes once this call is over.
    if (longPressTimer_) longPressTimer_.release()->deleteLater();
    // Acts only while the single finger is still in the one state, which means it has not moved
    // past slop. If normalize yields no point, nothing is sent.
    if (state_ != Gesture::one || pointers_.size() != 1) return;
    const std::optional<QPointF> at = geometry_.normalize(downPosition_);
    if (!at) return;
    state_ = Gesture::longPressed;
    setCursorAndSend(*at);
    click(rightButton);
}

void TouchGestures::up(int pointer, const QPointF& local, Time time)
{
    auto it = std::find_if(pointers_.begin(), pointers_.end(), [pointer](const auto& p) { return p.first == pointer; });
    if (it == pointers_.end()) return;
    it->second = local;
    // In trackpad mode, a two-finger tap is a right click: two fingers are down, neither pinch nor
    // scroll has been decided, and the first lift comes within twoFingerTapTime of the second
    // finger landing.
    if (state_ == Gesture::two && pointers_.size() == 2 && time - twoStartTime_ <= twoFingerTapTime &&
        mode_ == PointerMode::trackpad) {
        click(rightButton);
        state_ = Gesture::done;
    }
    pointers_.erase(it);
    const bool isPrimary = primary_ && *primary_ == pointer;
    // Lifting the primary finger ends a drag at once, even while other fingers remain down.
    if (isPrimary && dragging_) {
        release();
        state_ = Gesture::done;
    }
    if (!pointers_.empty()) {
        // Lifting a finger during a scroll may start a fling. Every two-finger state then becomes
        // done, so the remaining finger does nothing until all fingers lift.
        if (state_ == Gesture::scroll) startFling(time);
        if (state_ == Gesture::scroll || state_ == Gesture::pinch || state_ == Gesture::two) state_ = Gesture::done;
        return;
    }
    longPressTimer_.reset();
    switch (state_) {
    case Gesture::one:
    case Gesture::oneAfterTap:
        // A tap counts only if no second finger ever joined and the finger stayed down no longer
        // than tapTime.
        if (!twoSeen_ && time - downTime_ <= tapTime) {
            if (mode_ == PointerMode::direct) {
                if (const std::optional<QPointF> at = geometry_.normalize(downPosition_)) {
                    setCursorAndSend(*at);
                    click(leftButton);
                }
            } else {
                click(leftButton);
                lastTapTime_ = time;
                // Remembered so that the next touch can be recognised as a double tap.
                lastTapPosition_ = local;
            }
        }
        break;
    case Gesture::directPending:
        // A direct touch that moved past slop but lifted before directDragDelay still becomes a
        // short drag from the down point to the lift point.
        startDirectDrag(local);
        release();
        break;
    default:
        if (dragging_) release();
        break;
    }
    state_ = Gesture::idle;
    primary_.reset();
}

void TouchGestures::cancel(int pointer)
{
    // Cancelling one finger only forgets that finger; the gesture state resets once no fingers
    // remain.
    std::erase_if(pointers_, [pointer](const auto& p) { return p.first == pointer; });
    if (!pointers_.empty()) return;
    longPressTimer_.reset();
    if (dragging_) release();
    state_ = Gesture::idle;
    primary_.reset();
}

std::pair<QPointF, double> TouchGestures::focalAndSpread() const
{
    // Reads the first two entries, and its callers run it only with at least two pointers.
    const QPointF a = pointers_[0].second, b = pointers_[1].second;
    return {(a + b) / 2, QLineF(a, b).length()};
}

void TouchGestures::startTwo(Time time)
{
    twoSeen_ = true;
    state_ = Gesture::two;
    twoStartTime_ = time;
    const auto [focal, spread] = focalAndSpread();
    startFocal_ = lastFocal_ = focal;
    // Clamped to at least 1 so that the pinch ratio never divides by zero when both fingers land
    // on the same point.
    startSpread_ = std::max(spread, 1.0);
    startScale_ = geometry_.scale();
    focalScene_ = geometry_.toScene(focal);
    scrollSamples_.clear();
}

void TouchGestures::updateTwo(Time time)
{
    if (pointers_.size() < 2) return;
    const auto [focal, spread] = focalAndSpread();
    if (state_ == Gesture::two) {
        const double spreadChange = std::abs(spread - startSpread_);
        const double focalMove = QLineF(focal, startFocal_).length();
        // Stays undecided until the spread changes by 8% or the focal point moves by slop. The
        // larger of the two changes then chooses pinch or scroll.
        if (spreadChange < 0.08 * startSpread_ && focalMove < slop) return;
        state_ = spreadChange > focalMove ? Gesture::pinch : Gesture::scroll;
        // Going back to the start point makes the first scroll step include the motion made while
        // the gesture was undecided.
        lastFocal_ = startFocal_;
        if (state_ == Gesture::scroll && mode_ == PointerMode::direct)
            if (const std::optional<QPointF> at = geometry_.normalize(startFocal_)) setCursorAndSend(*at);
    }
    if (state_ == Gesture::pinch) {
        // The new scale is the start scale times the spread ratio, anchored on the scene point
        // that was first under the fingers. For example, a spread going from 100 to 150 at start
        // scale 1 gives 1.5.
        geometry_.zoomTo(focalScene_, focal, startScale_ * spread / startSpread_);
        if (viewChanged_) viewChanged_();
    } else if (state_ == Gesture::scroll) {
        // The wheel moves opposite to the finger motion and is scaled by 1.5. Only the samples of
        // the last 100 ms are kept for the fling.
        const QPointF delta = (lastFocal_ - focal) * 1.5;
        input_.wheel(delta);
        scrollSamples_.emplace_back(time, delta);
        std::erase_if(scrollSamples_, [time](const auto& s) { return time - s.first > Time(100); });
    }
    lastFocal_ = focal;
}

void TouchGestures::startFling(Time liftTime)
{
    if (scrollSamples_.size() < 2) return;
    // A fling needs at least two samples, and the last one must be no older than 60 ms at lift.
    if (liftTime - scrollSamples_.back().first > Time(60)) return;
    QPointF sum;
    for (const auto& s : scrollSamples_) sum += s.second;
    // The velocity is the summed scroll over the sample span in milliseconds (at least 16), times
    // 1000, which gives units per second. No fling starts below 240.
    const double ms = std::max<double>(16, static_cast<double>((liftTime - scrollSamples_.front().first).count()));
    const QPointF velocity = sum / ms * 1000;
    if (length(velocity) < 240) return;
    stopFling();
    flingVelocity_ = velocity;
    flingTimer_ = clock_.periodic(flingTick, this, [this] {
        // Each tick reduces the velocity by 7% and sends 0.016 s worth of it, and the fling stops
        // once the speed falls below 60.
        flingVelocity_ *= 0.93;
        if (length(flingVelocity_) < 60) {
            stopFling();
            return;
        }
        input_.wheel(flingVelocity_ * 0.016);
    });
}

void TouchGestures::stopFling()
{
    // Also called from the fling's own tick: the timer goes once that call is over.
    if (!flingTimer_) return;
    flingTimer_->stop();
    // release() hands over ownership, so deleteLater frees the timer after the current event has
    // finished.
    flingTimer_.release()->deleteLater();
}

void TouchGestures::dispose()
{
    // Stops both timers and lifts any held button, so the remote side is not left in the middle of
    // a drag.
    stopFling();
    longPressTimer_.reset();
    if (dragging_) release();
}

}  // namespace pv
