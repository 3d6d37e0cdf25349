/*
 * Draws the floating tools as three child widgets: the mark, the strip holding the tiles, and the
 * chat holder. It places them from the floating_layout geometry for the current dock position.
 * relayout is the one place that positions and shows the parts, and setters, resizes, toggles,
 * drags and the collapse timer all end in it. An event filter on the parts turns presses on the
 * mark or strip into clicks or drags. It also keeps the widget's mask equal to the parts'
 * geometry, so pointer events elsewhere pass to the widget beneath. Each part's geometry includes
 * the glass shadow margins; the shape rectangles are those geometries without them.
 */
#include "app/ui/session/floating_session_tools.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "app/engine/clock.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/session/floating_layout.h"
#include "app/ui/session/floating_tile.h"
#include "app/ui/widgets/pv_glass.h"
#include "app/ui/widgets/pv_mark_painter.h"
#include "app/ui/widgets/pv_pop_in.h"

namespace pv {
namespace {

using namespace floating_layout;

// The glass shadow's extent rounded up to whole pixels: added around every part's shape to get its
// widget geometry, and removed again to read the shape back.
QMargins glassMargins()
{
    const QMarginsF m = pvGlassShadowExtent();
    return {qCeil(m.left()), qCeil(m.top()), qCeil(m.right()), qCeil(m.bottom())};
}

constexpr int kMoveMs = 380;
constexpr int kFadeMs = 220;

}  // namespace

// The round mark: the product mark on glass, with the connection pill at its bottom edge.
class FloatingSessionTools::Mark final : public QWidget {
public:
    using QWidget::QWidget;
    bool connected = false;
    std::int64_t rtt = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).marginsRemoved(QMarginsF(glassMargins()));
        paintPvGlass(p, circle, circle.width() / 2, pvIsDark(this));
        // The mark takes 58% of the circle and sits 3 pixels above centre, leaving the lower part
        // to the pill.
        const qreal side = circle.width() * 0.58;
        PvMarkPainter::paint(p, QRectF(circle.center() - QPointF(side / 2, side / 2 + 3), QSizeF(side, side)));
        // The pill: dot and round trip.
        const QString text = QString::number(rtt) + QStringLiteral(" ms");
        const QFont font = PvTypography::inter(9, 600);
        // The 18 pixels beyond the text cover the 13 kept left of the text for the dot and the 4
        // kept right, as the text rectangle below uses.
        const qreal w = QFontMetricsF(font).horizontalAdvance(text) + 18;
        // The 14-pixel pill starts 9 pixels above the circle's bottom, so it straddles the edge
        // with 5 pixels outside.
        const QRectF pill(circle.center().x() - w / 2, circle.bottom() - 9, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::navy);
        p.drawRoundedRect(pill, 7, 7);
        p.setBrush(connected ? PvColors::success : PvColors::warning);
        p.drawEllipse(QRectF(pill.left() + 5, pill.center().y() - 3, 6, 6));
        p.setFont(font);
        p.setPen(PvColors::onColor);
        p.drawText(pill.adjusted(13, 0, -4, 0), Qt::AlignCenter, text);
    }
};

// The strip: glass with rounded ends holding the tiles.
class FloatingSessionTools::Strip final : public QWidget {
public:
    using QWidget::QWidget;
    bool vertical = true;

protected:
    void paintEvent(QPaintEvent*) override { paintPvGlass(this, 22); }
};

// The chat panel's frame.
class FloatingSessionTools::ChatHolder final : public QWidget {
public:
    explicit ChatHolder(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // The panel sits inside the glass shadow margins, matching the shape that chatRect
        // reports.
        layout->setContentsMargins(glassMargins());
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintPvGlass(this, 16); }
};

FloatingSessionTools::FloatingSessionTools(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    setObjectName(QStringLiteral("floatingTools"));
    mark_ = new Mark(this);
    mark_->setObjectName(QStringLiteral("floatingMark"));
    mark_->setCursor(Qt::PointingHandCursor);
    strip_ = new Strip(this);
    strip_->setObjectName(QStringLiteral("floatingStrip"));
    // Only the mark shows at first; the strip and chat holder stay hidden until the tools expand
    // or get a panel.
    strip_->hide();
    chatHolder_ = new ChatHolder(this);
    chatHolder_->hide();
    // The filter handles presses on the mark and strip, and refreshes the mask whenever any part
    // moves, resizes, shows or hides.
    for (QWidget* part : {static_cast<QWidget*>(mark_), static_cast<QWidget*>(strip_), static_cast<QWidget*>(chatHolder_)})
        part->installEventFilter(this);
    updateMask();
}

FloatingSessionTools::~FloatingSessionTools() = default;

void FloatingSessionTools::setActions(std::vector<FloatingAction> actions)
{
    // The tiles are reused only when the new list has the same keys in the same order.
    bool same = actions.size() == tiles_.size();
    for (std::size_t i = 0; same && i < actions.size(); ++i) same = tiles_[i]->action().key == actions[i].key;
    // Copied before the moves below empty the elements of `actions`; the click handlers look up
    // actions_ by key.
    actions_ = actions;
    if (same) {
        // The update in place keeps the tile widgets, so a tile being clicked survives a list that
        // changed only labels, badges or states.
        for (std::size_t i = 0; i < actions.size(); ++i) tiles_[i]->setAction(std::move(actions[i]));
        return;
    }
    // Later: the tile clicked may be the one whose action changed the list.
    for (FloatingTile* t : tiles_) {
        t->hide();
        t->deleteLater();
    }
    tiles_.clear();
    for (FloatingAction& a : actions) {
        auto* tile = new FloatingTile(std::move(a), strip_);
        const std::string key = tile->action().key;
        // The handler keeps only the key and finds the action at click time, so it runs the latest
        // onTap for that key. The click also restarts the collapse timer, so the strip stays open.
        connect(tile, &QAbstractButton::clicked, this, [this, key] {
            restartCollapse();
            for (const FloatingAction& action : actions_) {
                if (action.key != key) continue;
                // A copy: the action may replace the list, or end the session and this widget with it.
                const std::function<void()> run = action.onTap;
                if (run) run();
                return;
            }
        });
        tile->show();
        tiles_.push_back(tile);
    }
    relayout(false);
}

void FloatingSessionTools::setConnected(bool connected)
{
    if (mark_->connected == connected) return;
    mark_->connected = connected;
    mark_->update();
}

void FloatingSessionTools::setRoundTrip(std::int64_t ms)
{
    if (mark_->rtt == ms) return;
    mark_->rtt = ms;
    mark_->update();
}

void FloatingSessionTools::setChatPanel(QWidget* panel)
{
    if (panel == chat_) return;
    // QPointer data is null when the previous panel is already gone, and deleting null does
    // nothing.
    delete chat_.data();
    chat_ = panel;
    if (panel) {
        chatHolder_->layout()->addWidget(panel);
        chatHolder_->show();
        PvPopIn::attach(chatHolder_);
    } else {
        chatHolder_->hide();
    }
    relayout(false);
}

// A dock set here counts as chosen, so a later resize refits it instead of discarding it; a null
// dock lets the next relayout take the default.
void FloatingSessionTools::setDock(std::optional<DockPosition> dock)
{
    dock_ = dock;
    initialDock_ = false;
    relayout(false);
}

QPointF FloatingSessionTools::markOffset() const
{
    if (dragOffset_) return *dragOffset_;
    return dock_ ? dock_->offset : QPointF();
}

QRectF FloatingSessionTools::markRect() const
{
    return mark_->isVisible() ? QRectF(mark_->geometry()).marginsRemoved(QMarginsF(glassMargins())) : QRectF();
}

QRectF FloatingSessionTools::stripRect() const
{
    return strip_->isVisible() ? QRectF(strip_->geometry()).marginsRemoved(QMarginsF(glassMargins())) : QRectF();
}

QRectF FloatingSessionTools::chatRect() const
{
    return chatHolder_->isVisible() ? QRectF(chatHolder_->geometry()).marginsRemoved(QMarginsF(glassMargins())) : QRectF();
}

void FloatingSessionTools::toggle()
{
    expanded_ = !expanded_;
    relayout(true);
    restartCollapse();
}

void FloatingSessionTools::restartCollapse()
{
    // Dropping the pointer discards any pending collapse; no new one starts while collapsed.
    collapseTimer_.reset();
    if (!expanded_) return;
    collapseTimer_ = clock_.singleShot(collapseDelay, this, [this] {
        // The timer gives up its owner and is deleted later, so it is not destroyed while its own
        // callback runs.
        collapseTimer_.release()->deleteLater();
        expanded_ = false;
        relayout(true);
    });
}

void FloatingSessionTools::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The first position belongs to the area's final size, not to the size the widget was born with.
    if (initialDock_) dock_.reset();
    // Keeps the edge and pins the mark to it in the new size.
    if (dock_) dock_ = floating_layout::fitToArea(*dock_, QSizeF(size()));
    relayout(false);
}

void FloatingSessionTools::relayout(bool animate)
{
    const QSizeF area(size());
    // Nothing is placed while the area is empty, such as before the first resize, and the dock
    // stays unset until then.
    if (area.isEmpty()) return;
    if (!dock_) {
        dock_ = DockSnapper::initial(area, markSize);
        initialDock_ = true;
    }
    // Drags follow the pointer without animation, and with reduced motion every part is placed at
    // once.
    const bool moving = animate && !dragOffset_ && !PvMotion::reduced(this);
    const QPointF p = markOffset();
    const int n = static_cast<int>(tiles_.size());
    const QRectF strip = stripBox(dock_->edge, p, n, area);

    const bool vertical = dock_->edge == DockEdge::left || dock_->edge == DockEdge::right;
    strip_->vertical = vertical;
    const QMargins m = glassMargins();
    for (int i = 0; i < n; ++i) {
        // Tile i starts 6 + 50·i pixels along, plus 3 to centre the 38-pixel tile in its 44-pixel
        // span, and sits (56 − 38) / 2 = 9 pixels across; tile 2 is at 109. The glass margins are
        // added because the strip widget includes its shadow.
        const int along = static_cast<int>(tileGap + i * (tileSpan + tileGap) + (tileSpan - FloatingTile::tileSize) / 2);
        const int across = static_cast<int>((stripThickness - FloatingTile::tileSize) / 2);
        tiles_[static_cast<std::size_t>(i)]->move(vertical ? QPoint(m.left() + across, m.top() + along)
                                                           : QPoint(m.left() + along, m.top() + across));
    }

    // Read before the visibility changes below, to tell which part is newly appearing.
    const bool markWasShown = mark_->isVisible();
    const bool stripWasShown = strip_->isVisible();
    // Placing before showing means a still-hidden part jumps to its place, since place animates
    // only visible parts. A visible mark, as after a drop, glides to its new dock.
    place(mark_, QRectF(p, QSizeF(markSize, markSize)), moving);
    place(strip_, strip, moving);
    mark_->setVisible(!expanded_);
    strip_->setVisible(expanded_);
    // The part that appears fades in.
    QWidget* appearing = expanded_ && !stripWasShown ? static_cast<QWidget*>(strip_)
                         : !expanded_ && !markWasShown ? static_cast<QWidget*>(mark_) : nullptr;
    if (appearing && animate && !PvMotion::reduced(this)) {
        auto* effect = new QGraphicsOpacityEffect(appearing);
        appearing->setGraphicsEffect(effect);
        // The animation belongs to the effect, which belongs to the part. When the fade ends the
        // effect is removed, and the QPointer skips that step if the part is gone.
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QPointer<QWidget> target(appearing);
        connect(fade, &QPropertyAnimation::finished, this, [target] {
            if (target) target->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The chat box follows the strip box even while collapsed, and it moves without animation.
    if (chat_) place(chatHolder_, chatBox(dock_->edge, strip, area), false);
    // Raised in this order, the chat holder ends on top of the strip and the mark.
    for (QWidget* part : {static_cast<QWidget*>(mark_), static_cast<QWidget*>(strip_), static_cast<QWidget*>(chatHolder_)})
        part->raise();
    updateMask();
}

void FloatingSessionTools::place(QWidget* part, const QRectF& shape, bool animate)
{
    const QRect target = shape.toAlignedRect().marginsAdded(glassMargins());
    // Stops a move still running on this part, so a new move starts from where the part is now.
    auto* running = part->findChild<QPropertyAnimation*>(QStringLiteral("move"), Qt::FindDirectChildrenOnly);
    if (running) running->stop();
    if (!animate || !part->isVisible() || part->geometry() == target) {
        part->setGeometry(target);
        return;
    }
    auto* move = new QPropertyAnimation(part, "geometry", part);
    move->setObjectName(QStringLiteral("move"));
    move->setDuration(kMoveMs);
    move->setEasingCurve(QEasingCurve::OutBack);
    move->setStartValue(part->geometry());
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatingSessionTools::updateMask()
{
    QRegion region;
    for (QWidget* part : {static_cast<QWidget*>(mark_), static_cast<QWidget*>(strip_), static_cast<QWidget*>(chatHolder_)})
        if (part->isVisibleTo(this)) region += part->geometry();
    // An empty mask would mean no mask at all: keep one pixel out of the way.
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    setMask(region);
}

bool FloatingSessionTools::eventFilter(QObject* watched, QEvent* e)
{
    const bool part = watched == mark_ || watched == strip_ || watched == chatHolder_;
    // Geometry or visibility changes of any part, including each frame of a move animation,
    // refresh the mask.
    if (part && (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
                 e->type() == QEvent::Hide))
        updateMask();
    if (watched != mark_ && watched != strip_) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) beginPress(m->globalPosition());
            // Every mouse press, move and release on the mark or strip is consumed, whatever the
            // button, so none reaches the view below.
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (press_) dragTo(m->globalPosition());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton && press_) endPress(m->globalPosition());
            return true;
        }
        default:
            return QWidget::eventFilter(watched, e);
    }
}

void FloatingSessionTools::beginPress(const QPointF& global)
{
    press_.emplace();
    press_->startGlobal = global;
    press_->startOffset = markOffset();
    press_->clock.start();
    // The first sample, at time 0, is the press point; it stays the velocity's start if the drag
    // lasts under 100 ms.
    press_->samples.emplace_back(0, global);
}

void FloatingSessionTools::dragTo(const QPointF& global)
{
    const QPointF delta = global - press_->startGlobal;
    // Moves within the platform's drag distance of the press still count as a click.
    if (!press_->dragging && delta.manhattanLength() < QApplication::startDragDistance()) return;
    if (!press_->dragging) {
        press_->dragging = true;
        expanded_ = false;  // dragging collapses the strip
        collapseTimer_.reset();
    }
    const qint64 now = press_->clock.elapsed();
    press_->samples.emplace_back(now, global);
    while (press_->samples.size() > 2 && press_->samples.front().first < now - 100) press_->samples.pop_front();
    dragOffset_ = press_->startOffset + delta;
    relayout(false);
}

void FloatingSessionTools::endPress(const QPointF& global)
{
    // The press is taken out first, so a toggle or callback below sees no press in progress.
    Press done = std::move(*press_);
    press_.reset();
    if (!done.dragging) {
        toggle();
        return;
    }
    const qint64 now = done.clock.elapsed();
    QPointF velocity;
    if (!done.samples.empty()) {
        const auto& [t0, p0] = done.samples.front();
        // Velocity runs from the oldest sample kept to the release point: 60 pixels in 50 ms gives
        // 1200 px/s, which the release throws 96 pixels further. Equal times leave it zero.
        if (now - t0 > 0) velocity = (global - p0) * (1000.0 / static_cast<qreal>(now - t0));
    }
    const QPointF offset = done.startOffset + (global - done.startGlobal);
    dragOffset_.reset();
    dock_ = floating_layout::release(offset, velocity, QSizeF(size()));
    initialDock_ = false;
    // The mark is still shown where it was dropped, so it animates from there to the snapped
    // position.
    relayout(true);
    // Reported after the layout, once per completed drag; clicks report nothing.
    if (onDockChanged_) onDockChanged_(*dock_);
}

}  // namespace pv
