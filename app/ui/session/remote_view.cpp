/*
 * Draws the engine's latest frame into the letterboxed content rect that geometry_ gives, with the
 * host's pointer image over it. It turns local Qt mouse, wheel, key, focus and touch events into
 * calls on input_, which reaches the engine through sink_. The engine is held by QPointer and read
 * at each paint or change. Its changed signal drives the cursor hiding and the decoded pointer
 * shape, and a frame-size change reruns the layout. In touch mode, touches go to the touch
 * handler. Dropped local files go to the callbacks set by setDropHandler.
 */
#include "app/ui/session/remote_view.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/theme/pv_colors.h"
#include "app/ui/session/hid_usage.h"
#include "app/ui/session/remote_touch_handler.h"

namespace pv {
namespace {

// Only the three buttons RemoteInput knows are mapped; other mouse buttons give no bit.
int buttonMask(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton) mask |= RemoteInput::leftBit;
    if (buttons & Qt::RightButton) mask |= RemoteInput::rightBit;
    if (buttons & Qt::MiddleButton) mask |= RemoteInput::middleBit;
    return mask;
}

// The names always come in the order ctrl, alt, shift, meta, whatever order the keys were pressed
// in.
std::vector<std::string> modifierNames(Qt::KeyboardModifiers m)
{
    std::vector<std::string> out;
    if (m & Qt::ControlModifier) out.emplace_back("ctrl");
    if (m & Qt::AltModifier) out.emplace_back("alt");
    if (m & Qt::ShiftModifier) out.emplace_back("shift");
    if (m & Qt::MetaModifier) out.emplace_back("meta");
    return out;
}

// The text a key produces; none for keys that produce none or only a control character (Ctrl+A).
std::optional<std::string> producedText(const QKeyEvent* e)
{
    const QString text = e->text();
    if (text.isEmpty()) return std::nullopt;
    // Any control character or DEL drops the whole text. Example: Ctrl+A yields "\x01" and so
    // sends none.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    return text.toStdString();
}

QStringList localFiles(const QMimeData* mime)
{
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    // Only local URLs that name a regular file are kept, so folders and remote URLs are left out.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) out << url.toLocalFile();
    return out;
}

}  // namespace

RemoteView::RemoteView(SessionEngine* engine, Clock& clock, QWidget* parent)
    : QWidget(parent), engine_(engine), sink_(engine), input_(sink_, clock)
{
    setObjectName(QStringLiteral("remoteView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // The accessible name is set again on each language change, including the first call.
    onLanguageChange(this, [this] { setAccessibleName(tr2(this, "Écran distant", "Remote screen")); });
    if (engine_) {
        VideoRenderer& renderer = engine_->remoteRenderer();
        // A new frame repaints only the picture's rect, since the bars do not change.
        connect(&renderer, &VideoRenderer::frameChanged, this, [this] { update(contentRect().toAlignedRect()); });
        // A new frame size changes the letterbox, so the layout runs again before a full repaint.
        connect(&renderer, &VideoRenderer::frameSizeChanged, this, [this] {
            relayout();
            update();
        });
        connect(engine_, &SessionEngine::changed, this, &RemoteView::onEngineChanged);
    }
    // Run once here so the cursor hiding and pointer shape match the engine from the start.
    onEngineChanged();
}

RemoteView::~RemoteView() = default;

bool RemoteView::canControl() const { return engine_ && engine_->canControl(); }

void RemoteView::setTouchMode(bool on)
{
    touchMode_ = on;
    setAttribute(Qt::WA_AcceptTouchEvents, on);
    // Leaving touch mode returns the geometry to zoom 1, since zoom and pan come only from the
    // touch handler.
    if (!on) geometry_.zoomTo({}, {}, 1);
    update();
}

void RemoteView::setTouchHandler(std::unique_ptr<RemoteTouchHandler> handler)
{
    touch_ = std::move(handler);
    update();
}

// Repaints only while the view is visible.
void RemoteView::viewChanged()
{
    if (isVisible()) update();
}

void RemoteView::setDropHandler(std::function<bool()> canDrop, std::function<void(const QStringList&)> dropped)
{
    canDrop_ = std::move(canDrop);
    dropped_ = std::move(dropped);
}

void RemoteView::onEngineChanged()
{
    const bool controlling = canControl();
    if (controlling != controlling_) {
        controlling_ = controlling;
        // The local pointer is hidden only while control is possible; the host's pointer image
        // stands in for it.
        if (controlling)
            setCursor(Qt::BlankCursor);
        else
            unsetCursor();
    }
    const std::optional<RemoteCursor> shape = engine_ ? engine_->state().remoteCursor : std::nullopt;
    if (shape != cursorShape_) {
        const QRectF before = cursorRect();
        cursorShape_ = shape;
        // The old image is cleared first, so a PNG that fails to decode leaves a null image and
        // cursorRect stays empty.
        cursorImage_ = QImage();
        // A shape that does not decode leaves none drawn.
        if (shape) cursorImage_.loadFromData(shape->png.data(), static_cast<int>(shape->png.size()), "PNG");
        // Both the old and the new rect are repainted, each widened by 1 px to cover rounding.
        update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
        update(cursorRect().toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void RemoteView::relayout()
{
    const QSize video = engine_ ? engine_->remoteRenderer().frameSize() : QSize();
    geometry_.layout(QSizeF(size()), video.width(), video.height());
}

QRectF RemoteView::contentRect() const
{
    return {geometry_.toLocal(geometry_.contentOrigin()), geometry_.contentSize() * geometry_.scale()};
}

QRectF RemoteView::cursorRect() const
{
    // Nothing is drawn in touch mode, without a hover position, without a decoded image, or while
    // the pointer is over the bars.
    if (touchMode_ || !hover_ || cursorImage_.isNull() || !cursorShape_ || !geometry_.normalize(*hover_)) return {};
    const qreal contentWidth = geometry_.contentSize().width();
    // The pointer is scaled from host pixels to picture pixels. Example: content 960 wide and sw
    // 1920 give k 0.5. A 32×32 shape with hotspot (4, 2) at hover (100, 100) then gives the rect
    // (98, 99, 16, 16). An sw or width of 0 keeps k at 1.
    const qreal k = cursorShape_->sw > 0 && contentWidth > 0 ? contentWidth / static_cast<qreal>(cursorShape_->sw) : 1.0;
    return {hover_->x() - static_cast<qreal>(cursorShape_->hx) * k, hover_->y() - static_cast<qreal>(cursorShape_->hy) * k,
            static_cast<qreal>(cursorShape_->w) * k, static_cast<qreal>(cursorShape_->h) * k};
}

void RemoteView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QImage frame = engine_ ? engine_->remoteRenderer().frame() : QImage();
    const QRectF content = contentRect();
    // With no frame yet, the dirty rect is filled with the stage colour.
    if (frame.isNull()) {
        p.fillRect(e->rect(), PvColors::stage);
    } else {
        // Only the bars get a fill: the picture covers the rest.
        const QRegion bars = QRegion(e->rect()) - QRegion(content.toAlignedRect().adjusted(1, 1, -1, -1));
        for (const QRect& r : bars) p.fillRect(r, PvColors::stage);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // In touch mode a zoomed picture can reach past the widget, so drawing is clipped to it.
        if (touchMode_) p.setClipRect(rect());
        p.drawImage(content, frame);
        // The cache key lets lastPaintedFrame tell which frame was last shown.
        lastPainted_ = frame.cacheKey();
    }
    if (const QRectF cursor = cursorRect(); !cursor.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(cursor, cursorImage_);
    }
    // Painting order is picture, host pointer, then the touch pointer. The touch pointer appears
    // only with a handler and while control is possible.
    if (touchMode_ && touch_ && canControl()) paintTouchPointer(p);
    // framePainted is emitted only when a frame was actually drawn, not for the stage fill.
    if (!frame.isNull()) emit framePainted();
}

void RemoteView::paintTouchPointer(QPainter& p)
{
    const QPointF at = geometry_.localOf(touch_->touchCursor());
    p.setRenderHint(QPainter::Antialiasing);
    // Without a decoded host shape, a fixed white arrow is drawn with its tip 1 px from the touch
    // cursor.
    if (cursorImage_.isNull() || !cursorShape_) {
        QPainterPath arrow;
        arrow.moveTo(at + QPointF(1, 1));
        arrow.lineTo(at + QPointF(7, 19));
        arrow.lineTo(at + QPointF(10, 12));
        arrow.lineTo(at + QPointF(17, 9));
        arrow.closeSubpath();
        p.setPen(QPen(PvColors::navy, 1.5));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        return;
    }
    // The scale uses the zoomed width of the picture. The floor below keeps the pointer at least
    // 18 px wide. Example: span/sw 0.25 and a 32 px wide shape give a = max(0.25, 18/32) = 0.5625,
    // so the pointer is 18 px wide.
    const qreal span = geometry_.contentSize().width() * geometry_.scale();
    qreal a = cursorShape_->sw > 0 && span > 0 ? span / static_cast<qreal>(cursorShape_->sw) : 1.0;
    a = std::max(a, 18.0 / static_cast<qreal>(std::max<std::int64_t>(cursorShape_->w, 1)));
    p.drawImage(QRectF(at.x() - static_cast<qreal>(cursorShape_->hx) * a, at.y() - static_cast<qreal>(cursorShape_->hy) * a,
                       static_cast<qreal>(cursorShape_->w) * a, static_cast<qreal>(cursorShape_->h) * a),
                cursorImage_);
}

void RemoteView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void RemoteView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    relayout();
    // Taking the focus on show lets keys reach the host at once.
    setFocus(Qt::OtherFocusReason);
}

void RemoteView::setHover(std::optional<QPointF> position)
{
    const QRectF before = cursorRect();
    hover_ = position;
    // Without a pointer image, cursorRect is empty before and after, so nothing needs repainting.
    if (cursorImage_.isNull()) return;
    update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
    update(cursorRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

bool RemoteView::event(QEvent* e)
{
    switch (e->type()) {
        // Accepting ShortcutOverride makes Qt deliver the combination as an ordinary key press
        // instead of firing a local shortcut.
        case QEvent::ShortcutOverride:
            // While controlling, key combinations belong to the host, not to local shortcuts.
            if (canControl()) {
                e->accept();
                return true;
            }
            break;
        // Touches that handleTouch does not take fall through to QWidget::event and Qt's own
        // handling.
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            if (handleTouch(static_cast<QTouchEvent*>(e))) return true;
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

bool RemoteView::handleTouch(QTouchEvent* e)
{
    if (!touchMode_ || !touch_) return false;
    // The touch sequence is accepted even without control, so the view keeps receiving its
    // updates. Without control, they are swallowed.
    e->accept();
    if (!canControl()) return true;
    // The event's timestamp, in milliseconds, is handed to the handler for its timing of gestures.
    const std::chrono::milliseconds time(e->timestamp());
    for (const QEventPoint& point : e->points()) {
        // A cancel ends every point of the sequence, whatever its state.
        if (e->type() == QEvent::TouchCancel) {
            touch_->cancel(point.id());
            continue;
        }
        switch (point.state()) {
            case QEventPoint::Pressed:
                setFocus(Qt::MouseFocusReason);
                touch_->down(point.id(), point.position(), time);
                break;
            case QEventPoint::Updated:
                touch_->move(point.id(), point.position(), time);
                break;
            case QEventPoint::Released:
                touch_->up(point.id(), point.position(), time);
                break;
            // Stationary points carry nothing new and are skipped.
            default:
                break;
        }
    }
    return true;
}

// Returning false while controlling keeps Tab and Shift+Tab as key events for the host instead of
// moving the local focus.
bool RemoteView::focusNextPrevChild(bool next)
{
    // Tab goes to the host while controlling.
    if (canControl()) return false;
    return QWidget::focusNextPrevChild(next);
}

void RemoteView::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // A press on the bars normalises to no position, which pointerDown ignores; the focus is taken
    // anyway.
    input_.pointerDown(buttonMask(e->buttons()), geometry_.normalize(e->position()));
    e->accept();
}

void RemoteView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt reports the second press of a double click as this event: it is a press like any other.
    mousePressEvent(e);
}

void RemoteView::mouseMoveEvent(QMouseEvent* e)
{
    // The hover follows the mouse even over the bars. The touch cursor follows it only inside the
    // picture.
    setHover(e->position());
    const std::optional<QPointF> n = geometry_.normalize(e->position());
    input_.pointerMove(n, buttonMask(e->buttons()));
    if (n && touch_) touch_->setTouchCursor(*n);
    e->accept();
}

void RemoteView::mouseReleaseEvent(QMouseEvent* e)
{
    const std::optional<QPointF> n = geometry_.normalize(e->position());
    // e->buttons() no longer holds the released button. Example: left and right held, right
    // released, gives mask 1, so pointerMove sends right up and keeps left down.
    const int mask = buttonMask(e->buttons());
    // Qt releases one button per event: the others held stay down.
    if (mask == 0)
        input_.pointerUp(n);
    else
        input_.pointerMove(n, mask);
    e->accept();
}

void RemoteView::wheelEvent(QWheelEvent* e)
{
    // Without control the wheel stays local (an enclosing view may scroll).
    if (!canControl()) {
        // Ignoring the event passes it on to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
    // A pixel delta (touchpads) is used when present, else notches are scaled: one notch toward
    // the user, angleDelta y -120, gives dy +40. The sign flip makes positive dy scroll down.
    const QPointF delta = !e->pixelDelta().isNull() ? -QPointF(e->pixelDelta())
                                                    : -QPointF(e->angleDelta()) * (wheelDeltaPerNotch / 120.0);
    input_.wheel(delta);
}

void RemoteView::keyPressEvent(QKeyEvent* e)
{
    if (!canControl()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The key comes from the X11 keycode, so the same physical key is sent whatever the local
    // layout. A keycode with no HID usage sends nothing.
    e->accept();
    // An auto-repeat is another press, with its text.
    if (const auto usage = hidUsageFromX11Keycode(e->nativeScanCode()))
        input_.keyDown(*usage, producedText(e), modifierNames(e->modifiers()));
}

void RemoteView::keyReleaseEvent(QKeyEvent* e)
{
    if (!canControl()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    e->accept();
    // The release of an auto-repeat pair is not sent: the key stays down until really released.
    if (e->isAutoRepeat()) return;
    // Modifiers are those Qt reports with the release.
    if (const auto usage = hidUsageFromX11Keycode(e->nativeScanCode()))
        input_.keyUp(*usage, modifierNames(e->modifiers()));
}

void RemoteView::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Losing the focus releases both buttons and keys.
    input_.releaseAll();
}

void RemoteView::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // Leaving clears the hover, which removes the drawn host pointer. Only buttons are released
    // here, at the last position; keys stay down until the focus goes.
    setHover(std::nullopt);
    // Skipped when nothing is held, so a plain hover exit sends nothing.
    if (input_.heldButtons() != 0) input_.pointerUp(std::nullopt);
}

void RemoteView::dragEnterEvent(QDragEnterEvent* e)
{
    // A drag is accepted only while the handler allows a drop and the data holds at least one
    // local plain file.
    if (canDrop_ && canDrop_() && !localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void RemoteView::dragMoveEvent(QDragMoveEvent* e)
{
    if (canDrop_ && canDrop_() && !localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void RemoteView::dropEvent(QDropEvent* e)
{
    const QStringList files = localFiles(e->mimeData());
    // Everything is checked again at the drop, since the drop rights may have changed during the
    // drag.
    if (files.isEmpty() || !dropped_ || !canDrop_ || !canDrop_()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Only the plain local files reach the callback; other URLs in the drop are dropped silently.
    dropped_(files);
}

}  // namespace pv
