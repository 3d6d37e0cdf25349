#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPoint>
#include <QWidget>

#include <optional>

namespace pv {

class AppController;
class PvIcon;
class PvText;

// The whole window while it is the compact host strip: who controls or watches, for how long, how
// many others, expand, and Stop for every hosted session. Dragging anywhere moves the window.
class HostMiniView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostMiniView)
public:
    explicit HostMiniView(AppController& controller, QWidget* parent = nullptr);
    QString firstLine() const;
    QString secondLine() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void refresh();
    void stopAll();

    AppController& c_;
    PvIcon* icon_;
    PvText* first_;
    PvText* second_;
    QWidget* recordDot_;
    std::optional<QPoint> dragOffset_;
};

}  // namespace pv
