#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QRect>
#include <QSize>

namespace pv {

// The application's one top-level window as the application sees it: the operations the start-up,
// the compact host mode and the tray need. Sizes and positions are logical pixels.
// Main thread only. Calls never throw; a window manager that refuses something is not an error.
class WindowFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowFacility() override = default;

    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isActive() const = 0;
    // activate false: shown without taking the keyboard focus.
    virtual void show(bool activate = true) = 0;
    virtual void hide() = 0;
    // Raises and activates the window.
    virtual void focus() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual QRect bounds() const = 0;
    virtual void setBounds(const QRect& bounds) = 0;
    virtual void setSize(const QSize& size) = 0;
    virtual void setMinimumSize(const QSize& size) = 0;
    // Centred on the screen that holds it (the primary screen before it was shown).
    virtual void center() = 0;
    // Bottom-right corner on the bottom-right corner of the work area of the screen under the pointer
    // (the primary screen when none is).
    virtual void alignBottomRight() = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    // false: no title bar and no window buttons (the compact host strip).
    virtual void setTitleBarVisible(bool visible) = 0;
    virtual void setTitle(const QString& title) = 0;
    // While on, closing the window only emits closeRequested(); the application decides.
    virtual void setPreventClose(bool on) = 0;

signals:
    // The user asked to close the window while prevent-close is on.
    void closeRequested();
};

}  // namespace pv
