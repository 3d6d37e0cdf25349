#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/services/session/remote_cursor.h"
#include "app/ui/session/engine_input_sink.h"
#include "app/ui/session/remote_input.h"
#include "app/ui/session/view_geometry.h"

#include <functional>
#include <memory>
#include <optional>

class QTouchEvent;

namespace pv {

class Clock;
class RemoteTouchHandler;
class SessionEngine;

// The host's screen in the controller's window, and the surface through which local mouse, wheel
// and keyboard events become the session's input:
// - each decoded frame is drawn once, scaled in one pass into the letterboxed picture (no copy: the
//   frame is the decoder's own buffer); the bars are the stage colour;
// - the host's pointer shape follows the local pointer over the picture, at its size on the host
//   screen relative to the picture; the local pointer is hidden while the view may control;
// - pointer positions are normalised against the picture (none on the bars); buttons, the 16 ms
//   move throttle and wheel coalescing go through RemoteInput; one wheel notch sends 40, which the
//   host turns into one notch;
// - keys are sent by physical key (HID usage from the X11 keycode, whatever the layout) with the
//   text they produce; auto-repeat is sent as repeated presses; while the view may control it takes
//   every key, Tab and shortcuts included;
// - held buttons and keys are released when the view loses the focus, buttons when the pointer leaves
//   or the view goes;
// - local files dropped on it go to the drop handler.
// In touch mode finger touches go to the touch handler (gestures), which may zoom and pan.
// Main thread only. The engine may go at any time; the clock outlives the view.
class RemoteView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteView)
public:
    // A mouse wheel notch (Qt's angle delta of 120) is sent as this delta: the host scrolls one notch
    // per 40.
    static constexpr qreal wheelDeltaPerNotch = 40;

    RemoteView(SessionEngine* engine, Clock& clock, QWidget* parent = nullptr);
    ~RemoteView() override;

    ViewGeometry& geometry() { return geometry_; }
    RemoteInput& input() { return input_; }
    bool touchMode() const { return touchMode_; }
    void setTouchMode(bool on);
    void setTouchHandler(std::unique_ptr<RemoteTouchHandler> handler);
    // Redraws after the touch cursor, zoom or pan changed.
    void viewChanged();
    // Whether local files may be dropped now, and what receives them (local paths of plain files).
    void setDropHandler(std::function<bool()> canDrop, std::function<void(const QStringList&)> dropped);

    std::optional<QPointF> hoverPosition() const { return hover_; }
    // Where the host's pointer is drawn (empty when not drawn).
    QRectF cursorRect() const;
    // The cache key of the last frame drawn (0 before any), for measurements.
    qint64 lastPaintedFrame() const { return lastPainted_; }

signals:
    // A frame was drawn.
    void framePainted();

protected:
    bool event(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool canControl() const;
    void onEngineChanged();
    void relayout();
    void setHover(std::optional<QPointF> position);
    QRectF contentRect() const;
    void paintTouchPointer(QPainter& p);
    bool handleTouch(QTouchEvent* e);

    QPointer<SessionEngine> engine_;
    ViewGeometry geometry_;
    EngineInputSink sink_;  // before input_: the input releases through it when it goes
    RemoteInput input_;
    bool touchMode_ = false;
    std::unique_ptr<RemoteTouchHandler> touch_;
    std::optional<QPointF> hover_;
    std::optional<RemoteCursor> cursorShape_;
    QImage cursorImage_;
    bool controlling_ = false;
    std::function<bool()> canDrop_;
    std::function<void(const QStringList&)> dropped_;
    qint64 lastPainted_ = 0;
};

}  // namespace pv
