#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "app/ui/session/dock_snapper.h"
#include "app/ui/session/floating_action.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pv {

class Clock;
class FloatingTile;
class Timer;

// The session tools floating over the remote view: a 48-pixel round mark docked 12 pixels in from
// an edge (the product mark, with a pill holding the connection dot and the round trip), which a
// click expands into a strip of tiles along its edge and which can be dragged anywhere: on release
// it is thrown 0.08 s of its speed further and snaps to the nearest edge. The strip collapses 6 s
// after the last click on it, and when a drag starts. A chat panel, when given, sits beside the
// strip. Moves animate over 380 ms with an overshoot (at once with reduced motion or while dragging).
//
// It covers the whole area it is given but takes pointer events only on its parts; the rest reach
// the view under it. Main thread only; the clock outlives it.
class FloatingSessionTools final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatingSessionTools)
public:
    static constexpr std::chrono::seconds collapseDelay{6};

    FloatingSessionTools(Clock& clock, QWidget* parent = nullptr);
    ~FloatingSessionTools() override;

    void setActions(std::vector<FloatingAction> actions);
    void setConnected(bool connected);
    void setRoundTrip(std::int64_t ms);
    // Takes the panel (null: none); the previous one is deleted.
    void setChatPanel(QWidget* panel);
    QWidget* chatPanel() const { return chat_; }
    // The position to start from (before the first layout: the default on the right edge).
    void setDock(std::optional<DockPosition> dock);
    const std::optional<DockPosition>& dock() const { return dock_; }
    // Receives every new dock position, at the end of each drag.
    void setOnDockChanged(std::function<void(const DockPosition&)> fn) { onDockChanged_ = std::move(fn); }

    bool isExpanded() const { return expanded_; }
    // Expands or collapses, then restarts the collapse timer.
    void toggle();

    // The parts' shapes in this widget's coordinates (empty when hidden).
    QRectF markRect() const;
    QRectF stripRect() const;
    QRectF chatRect() const;
    std::vector<FloatingTile*> tiles() const { return tiles_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Mark;
    class Strip;
    class ChatHolder;

    QPointF markOffset() const;
    void relayout(bool animate);
    void place(QWidget* part, const QRectF& shape, bool animate);
    void updateMask();
    void restartCollapse();
    void beginPress(const QPointF& global);
    void dragTo(const QPointF& global);
    void endPress(const QPointF& global);

    Clock& clock_;
    Mark* mark_;
    Strip* strip_;
    ChatHolder* chatHolder_;
    QPointer<QWidget> chat_;
    std::vector<FloatingAction> actions_;
    std::vector<FloatingTile*> tiles_;
    std::optional<DockPosition> dock_;
    bool initialDock_ = false;  // dock_ is the default, not a place the user chose
    std::optional<QPointF> dragOffset_;
    bool expanded_ = false;
    std::unique_ptr<Timer> collapseTimer_;
    std::function<void(const DockPosition&)> onDockChanged_;
    // The press in progress on the mark or the strip.
    struct Press {
        QPointF startGlobal;
        QPointF startOffset;
        bool dragging = false;
        QElapsedTimer clock;
        std::deque<std::pair<qint64, QPointF>> samples;  // ms, global position
    };
    std::optional<Press> press_;
};

}  // namespace pv
