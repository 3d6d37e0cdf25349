/*
 * Turns the view's pointer, wheel and key calls into sink calls. Button changes are found by
 * comparing each new mask with held_. Moves and wheel deltas are buffered, and one single-shot
 * clock timer for each sends them at most once per throttle. Held buttons and held key usages are
 * tracked, so releaseAll and the destructor can send their releases. The touch path's button()
 * sends any buffered move before the press, so a press never overtakes its move.
 */
#include "app/ui/session/remote_input.h"

#include "app/engine/clock.h"

#include <array>

namespace pv {
namespace {
constexpr std::array<std::pair<int, MouseButton>, 3> kButtons{
    {{RemoteInput::leftBit, MouseButton::left}, {RemoteInput::rightBit, MouseButton::right},
     {RemoteInput::middleBit, MouseButton::middle}}};
}  // namespace

RemoteInput::RemoteInput(RemoteInputSink& sink, Clock& clock, QObject* parent)
    : QObject(parent), sink_(sink), clock_(clock)
{
}

RemoteInput::~RemoteInput()
{
    // The pending timers are dropped first. Only held buttons are then released, at the last
    // position; held keys go up only through releaseAll.
    moveTimer_.reset();
    wheelTimer_.reset();
    if (held_ != 0) syncButtons(0, last_);
}

void RemoteInput::pointerDown(int buttons, std::optional<QPointF> at)
{
    // A press on the letterbox bars has no position and sends nothing, not even a button change.
    if (!at) return;
    last_ = *at;
    syncButtons(buttons, *at);
}

void RemoteInput::pointerMove(std::optional<QPointF> at, int buttons)
{
    if (at) move(*at);
    // Only a drag can change buttons here, because a hover passes 0 and never releases; pointerUp
    // does that. Example: held_ 1 and buttons 3 send right down at the move's position, or at
    // last_ when off the picture.
    if (buttons != 0 && (buttons & 7) != held_) syncButtons(buttons, at.value_or(last_));
}

void RemoteInput::pointerUp(std::optional<QPointF> at) { syncButtons(0, at.value_or(last_)); }

void RemoteInput::syncButtons(int mask, const QPointF& at)
{
    // Changes go out in the table's order. Example: held_ 1 and mask 6 send left up, then right
    // down, then middle down.
    for (const auto& [bit, which] : kButtons) {
        const bool was = (held_ & bit) != 0;
        const bool now = (mask & bit) != 0;
        if (was != now) sink_.mouseButton(which, now, at.x(), at.y());
    }
    // Bits above the three known buttons are never stored.
    held_ = mask & 7;
}

void RemoteInput::move(const QPointF& at)
{
    last_ = at;
    pendingMove_ = at;
    if (moveTimer_) return;
    // One timer per window: later moves only replace pendingMove_, so the latest position goes out
    // once per throttle. The callback clears moveTimer_ before flushing, so the next move arms a
    // new timer. It also defers the timer's deletion rather than destroying it inside its own
    // callback.
    moveTimer_ = clock_.singleShot(throttle, this, [this] {
        moveTimer_.release()->deleteLater();
        flushMove();
    });
}

void RemoteInput::flushMove()
{
    // The pending move is kept: a later button of the touch path sends it again only if it changed.
    if (pendingMove_) sink_.mouseMove(pendingMove_->x(), pendingMove_->y());
}

void RemoteInput::button(MouseButton which, bool down)
{
    // Dropping the timer discards the scheduled flush. The waiting move is sent here, just before
    // the button, and then forgotten.
    moveTimer_.reset();
    if (pendingMove_) {
        sink_.mouseMove(pendingMove_->x(), pendingMove_->y());
        pendingMove_.reset();
    }
    sink_.mouseButton(which, down, last_.x(), last_.y());
}

void RemoteInput::wheel(const QPointF& delta)
{
    if (delta.isNull()) return;
    // Deltas add up until the timer fires: three deltas of (0, 40) within 16 ms go out as one
    // wheel of (0, 120).
    wheelAccum_ += delta;
    if (wheelTimer_) return;
    wheelTimer_ = clock_.singleShot(throttle, this, [this] {
        wheelTimer_.release()->deleteLater();
        flushWheel();
    });
}

void RemoteInput::flushWheel()
{
    // The sum is reset before sending, so later deltas start a new sum. A sum that cancelled to
    // zero sends nothing.
    const QPointF d = wheelAccum_;
    wheelAccum_ = QPointF();
    if (!d.isNull()) sink_.wheel(last_.x(), last_.y(), d.x(), d.y());
}

void RemoteInput::keyDown(std::uint16_t usage, std::optional<std::string> text, std::vector<std::string> mods)
{
    // Auto-repeat presses of one usage are stored once, so releaseAll sends a single release for
    // them.
    heldKeys_.insert(usage);
    sink_.key(usage, std::move(text), std::move(mods), true);
}

void RemoteInput::keyUp(std::uint16_t usage, std::vector<std::string> mods)
{
    heldKeys_.erase(usage);
    sink_.key(usage, std::nullopt, std::move(mods), false);
}

void RemoteInput::releaseAll()
{
    if (held_ != 0) syncButtons(0, last_);
    // heldKeys_ is emptied first. Its old usages are then released in ascending order, with no
    // modifiers.
    for (std::uint16_t usage : std::exchange(heldKeys_, {})) sink_.key(usage, std::nullopt, {}, false);
}

}  // namespace pv
