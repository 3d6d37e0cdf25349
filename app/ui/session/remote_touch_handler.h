#pragma once

#include <QPointF>

#include <chrono>

namespace pv {

// Where finger touches go while the remote view is in touch mode: a gesture interpreter that drives
// the view's input rules (RemoteView::input()) and geometry (zoom, pan; RemoteView::geometry()) and
// asks the view to redraw (RemoteView::viewChanged()). Without a handler, or with touch mode off,
// a finger acts as the primary mouse button. Main thread only; the view owns its handler.
class RemoteTouchHandler {
public:
    virtual ~RemoteTouchHandler() = default;

    virtual void down(int pointer, const QPointF& local, std::chrono::milliseconds time) = 0;
    virtual void move(int pointer, const QPointF& local, std::chrono::milliseconds time) = 0;
    virtual void up(int pointer, const QPointF& local, std::chrono::milliseconds time) = 0;
    virtual void cancel(int pointer) = 0;
    // The touch cursor, normalised; the view draws it and moves it with the mouse.
    virtual QPointF touchCursor() const = 0;
    virtual void setTouchCursor(const QPointF& normalized) = 0;
};

}  // namespace pv
