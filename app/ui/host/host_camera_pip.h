#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

#include <optional>

namespace pv {

class SessionEngine;

// The controller's camera over the host's shell, mirrored, 176 × 132: shown while the controller
// sends a camera and the host user did not close it; it can be dragged and stays inside its parent.
// Closing it hides it until the camera stops and starts again. Main thread only.
class HostCameraPip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostCameraPip)
public:
    static constexpr QSize pictureSize{176, 132};

    explicit HostCameraPip(SessionEngine* engine, QWidget* parent = nullptr);
    SessionEngine* engine() const { return engine_; }
    bool isDismissed() const { return dismissed_; }
    void dismiss();
    // Shows or hides and places the picture in its parent (called when the parent's size changes).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPointer<SessionEngine> engine_;
    bool dismissed_ = false;
    bool hadVideo_ = false;
    std::optional<QPoint> offset_;  // unclamped top left, once moved
    std::optional<QPoint> drag_;
    QWidget* close_;
    QString caption_;
};

}  // namespace pv
