#pragma once

#include <QPointer>
#include <QWidget>

#include "app/engine/window_facility.h"

namespace pv {

// The window facility over a top-level QWidget. The widget must outlive the facility or be deleted
// with it (a deleted widget makes every call do nothing). Watches the widget's close events.
class QtWindowFacility final : public WindowFacility {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtWindowFacility)
public:
    explicit QtWindowFacility(QWidget* window, QObject* parent = nullptr);

    bool isVisible() const override;
    bool isMaximized() const override;
    bool isActive() const override;
    void show(bool activate = true) override;
    void hide() override;
    void focus() override;
    void maximize() override;
    void unmaximize() override;
    QRect bounds() const override;
    void setBounds(const QRect& bounds) override;
    void setSize(const QSize& size) override;
    void setMinimumSize(const QSize& size) override;
    void center() override;
    void alignBottomRight() override;
    void setAlwaysOnTop(bool on) override;
    bool isAlwaysOnTop() const override;
    void setTitleBarVisible(bool visible) override;
    void setTitle(const QString& title) override;
    void setPreventClose(bool on) override;

    bool preventsClose() const { return preventClose_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Changing window flags hides a shown window: show it again as it was, without taking focus.
    void setFlag(Qt::WindowType flag, bool on);

    QPointer<QWidget> w_;
    bool preventClose_ = false;
};

}  // namespace pv
