/*
 * Drives one top-level QWidget held through a guarded pointer, so every call first checks that the
 * widget still exists and otherwise does nothing, returns false or returns an empty rectangle. An
 * event filter installed in the constructor catches the widget's close events while prevent-close
 * is on and turns them into closeRequested. Always-on-top and title-bar changes both go through
 * setFlag, which puts the geometry back and shows the window again without activating it.
 */
#include "app/engine/qt_window_facility.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace pv {

QtWindowFacility::QtWindowFacility(QWidget* window, QObject* parent) : WindowFacility(parent), w_(window)
{
    // Installing the filter here is what lets eventFilter see Close events; a null window leaves
    // the facility with nothing to act on.
    if (w_) w_->installEventFilter(this);
}

bool QtWindowFacility::isVisible() const { return w_ && w_->isVisible(); }
bool QtWindowFacility::isMaximized() const { return w_ && w_->isMaximized(); }
bool QtWindowFacility::isActive() const { return w_ && w_->isActiveWindow(); }

void QtWindowFacility::show(bool activate)
{
    if (!w_) return;
    if (!activate) {
        // The attribute is set only around this one show, so later calls to show() activate as
        // usual; a minimized window is restored first.
        w_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        if (w_->isMinimized()) w_->showNormal();
        w_->show();
        w_->setAttribute(Qt::WA_ShowWithoutActivating, false);
        return;
    }
    if (w_->isMinimized()) w_->showNormal();
    w_->show();
}

void QtWindowFacility::hide()
{
    if (w_) w_->hide();
}

void QtWindowFacility::focus()
{
    if (!w_) return;
    if (w_->isMinimized()) w_->showNormal();
    w_->raise();
    w_->activateWindow();
}

void QtWindowFacility::maximize()
{
    // Only the maximized bit changes; other state bits, such as full-screen, stay as they were.
    if (w_) w_->setWindowState(w_->windowState() | Qt::WindowMaximized);
}

void QtWindowFacility::unmaximize()
{
    if (w_) w_->setWindowState(w_->windowState() & ~Qt::WindowMaximized);
}

QRect QtWindowFacility::bounds() const { return w_ ? w_->geometry() : QRect(); }

void QtWindowFacility::setBounds(const QRect& bounds)
{
    if (w_) w_->setGeometry(bounds);
}

void QtWindowFacility::setSize(const QSize& size)
{
    if (w_) w_->resize(size);
}

void QtWindowFacility::setMinimumSize(const QSize& size)
{
    if (w_) w_->setMinimumSize(size);
}

void QtWindowFacility::center()
{
    if (!w_) return;
    // Before the first show the primary screen is used; with no screen at all the window stays
    // where it is.
    QScreen* screen = w_->isVisible() && w_->screen() ? w_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is centred rather than the client area, so the title bar is counted in the size.
    QRect frame = w_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w_->move(frame.topLeft());
}

void QtWindowFacility::alignBottomRight()
{
    if (!w_) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is only known once shown; before that the client size stands for it.
    const QSize frame = w_->isVisible() ? w_->frameGeometry().size() : w_->size();
    // QRect's right() is left + width - 1, hence the + 1: with a work area of 0,0 1920x1040 and a
    // 400x300 frame, the move goes to 1520,740 and the frame ends flush with the corner.
    w_->move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
}

void QtWindowFacility::setAlwaysOnTop(bool on) { setFlag(Qt::WindowStaysOnTopHint, on); }

bool QtWindowFacility::isAlwaysOnTop() const { return w_ && w_->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void QtWindowFacility::setTitleBarVisible(bool visible) { setFlag(Qt::FramelessWindowHint, !visible); }

void QtWindowFacility::setTitle(const QString& title)
{
    if (w_) w_->setWindowTitle(title);
}

void QtWindowFacility::setPreventClose(bool on) { preventClose_ = on; }

void QtWindowFacility::setFlag(Qt::WindowType flag, bool on)
{
    // When the flag already has the wanted value nothing happens, which avoids a needless hide and
    // re-show.
    if (!w_ || w_->windowFlags().testFlag(flag) == on) return;
    const bool shown = w_->isVisible();
    // Captured before setWindowFlag so the same position and size can be put back afterwards.
    const QRect geometry = w_->geometry();
    w_->setWindowFlag(flag, on);
    if (shown) {
        w_->setGeometry(geometry);
        show(false);
    }
}

bool QtWindowFacility::eventFilter(QObject* watched, QEvent* e)
{
    // Only close events of the watched window count, and only while prevent-close is on; ignoring
    // the event keeps the window open, and returning true stops it from reaching the widget.
    if (watched == w_ && e->type() == QEvent::Close && preventClose_) {
        e->ignore();
        emit closeRequested();
        return true;
    }
    return WindowFacility::eventFilter(watched, e);
}

}  // namespace pv
