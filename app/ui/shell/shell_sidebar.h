#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

#include "app/theme/pv_icons.h"

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace pv {

class AppController;
class PvOnlineDot;
class PvText;
class SessionEngine;

// One row of the side bar: an icon and (unless compact) a label; highlighted when selected, hover
// layer otherwise. Clicking calls the action.
class ShellSideItem final : public QWidget {
    Q_OBJECT
public:
    ShellSideItem(PvIconCode icon, std::function<void()> action, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setSelected(bool selected);
    void setCompact(bool compact);
    // A small green dot at the end (a connected session).
    void setLive(bool live);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PvIconCode icon_;
    QString label_;
    std::function<void()> action_;
    bool selected_ = false;
    bool compact_ = false;
    bool hovered_ = false;
    bool live_ = false;
};

// The side bar of wide windows: the mark, the destinations, the running outgoing sessions and this
// device's status. 200 pixels wide, 64 when compact (icons only, labels as tooltips).
class ShellSidebar final : public QWidget {
    Q_OBJECT
public:
    ShellSidebar(AppController& controller, std::function<void(int)> onSelect,
                 std::function<void(SessionEngine*)> onOpenSession, QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    // Reads the controller again (sessions, status, labels).
    void refresh();
    const std::vector<ShellSideItem*>& destinations() const { return items_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    AppController& c_;
    std::function<void(int)> onSelect_;
    std::function<void(SessionEngine*)> onOpenSession_;
    bool compact_ = false;
    QWidget* brand_;
    PvText* wordmark_;
    std::vector<ShellSideItem*> items_;
    PvText* sessionsHeader_;
    QVBoxLayout* sessionsBox_;
    std::vector<std::pair<QPointer<SessionEngine>, ShellSideItem*>> sessionItems_;
    PvOnlineDot* statusDot_;
    QLabel* statusText_;
    PvText* versionText_;
    QWidget* statusTexts_;
};

}  // namespace pv
