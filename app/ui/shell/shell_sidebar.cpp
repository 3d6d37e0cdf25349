/*
 * Draws the wide-window navigation column. ShellSideItem is a hand-painted clickable row;
 * ShellSidebar stacks the brand, one row per destination, a rebuilt list of rows for running
 * outgoing sessions, and a status block with dot, text and version. refresh re-reads the
 * controller: it rebuilds session rows only when the engine list changed, then relabels them and
 * updates the status. setCompact resizes every row and calls refresh, and a language change
 * relabels the destinations and refreshes.
 */
#include "app/ui/shell/shell_sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_semantic.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/shell/shell_destinations.h"
#include "app/ui/shell/status_text.h"
#include "app/ui/widgets/pv_mark.h"
#include "app/ui/widgets/pv_online_dot.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

ShellSideItem::ShellSideItem(PvIconCode icon, std::function<void()> action, QWidget* parent)
    : QWidget(parent), icon_(icon), action_(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ShellSideItem::setLabel(const QString& label)
{
    label_ = label;
    // The tooltip is only set when compact, because then the label is not painted.
    setToolTip(compact_ ? label_ : QString());
    setAccessibleName(label_);
    update();
}

void ShellSideItem::setSelected(bool selected)
{
    // Skips the repaint when nothing changed, since setSelectedIndex sets every row on each call.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void ShellSideItem::setCompact(bool compact)
{
    compact_ = compact;
    setToolTip(compact_ ? label_ : QString());
    // The size hint width changes (48 compact, 176 otherwise), so the layout must be told.
    updateGeometry();
    update();
}

void ShellSideItem::setLive(bool live)
{
    live_ = live;
    update();
}

QSize ShellSideItem::sizeHint() const { return {compact_ ? 48 : 176, 40}; }

void ShellSideItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PvSemantic s = pv(this);
    // Inset by half a pixel so the antialiased rounded edge stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_ || hovered_) {
        p.setPen(Qt::NoPen);
        // The selected row gets the full highlight, a hovered one the same colour at 55% opacity.
        p.setBrush(selected_ ? s.highlight : PvColors::withOpacity(s.highlight, 0.55));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor fg = selected_ ? PvColors::brand : s.textMuted;
    const int iconSize = 20;
    // Compact rows centre the icon: width 48 gives (48-20)/2 = 14; otherwise it sits at 12.
    const qreal iconX = compact_ ? (width() - iconSize) / 2.0 : 12;
    PvIcons::paint(p, QRectF(iconX, (height() - iconSize) / 2.0, iconSize, iconSize), icon_, iconSize, fg);
    if (!compact_) {
        QFont f = PvTypography::inter(14, selected_ ? 600 : 500);
        p.setFont(f);
        p.setPen(s.text);
        // Text starts at 12+20+12 = 44 and, on a 176-wide row, is 176-44-8 = 124 wide, or 110 when
        // live to leave room for the dot.
        const QRectF textBox(iconX + iconSize + 12, 0, width() - iconX - iconSize - 12 - (live_ ? 22 : 8), height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(label_, Qt::ElideRight, static_cast<int>(textBox.width())));
    }
    if (live_) {
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::success);
        const qreal d = 8;
        // Compact rows put the dot in the top-right corner at y 6; full rows centre it, e.g.
        // (40-8)/2 = 16.
        const qreal x = compact_ ? width() - d - 4 : width() - d - 10;
        p.drawEllipse(QRectF(x, compact_ ? 6 : (height() - d) / 2.0, d, d));
    }
}

void ShellSideItem::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(e);
}

void ShellSideItem::leaveEvent(QEvent* e)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(e);
}

void ShellSideItem::mouseReleaseEvent(QMouseEvent* e)
{
    // Acts only if the release is still inside the row, so dragging off cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_) action_();
}

ShellSidebar::ShellSidebar(AppController& controller, std::function<void(int)> onSelect,
                           std::function<void(SessionEngine*)> onOpenSession, QWidget* parent)
    : QWidget(parent), c_(controller), onSelect_(std::move(onSelect)), onOpenSession_(std::move(onOpenSession))
{
    setObjectName(QStringLiteral("shellSidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 12, 12);
    layout->setSpacing(4);

    brand_ = new QWidget(this);
    auto* brandRow = new QHBoxLayout(brand_);
    brandRow->setContentsMargins(4, 0, 0, 12);
    brandRow->setSpacing(10);
    brandRow->addWidget(new PvMark(28, brand_));
    wordmark_ = new PvText(QStringLiteral("Peraview"), PvTypography::titleLarge(), brand_);
    brandRow->addWidget(wordmark_, 1);
    layout->addWidget(brand_);

    const auto destinations = shellDestinations();
    for (int i = 0; i < static_cast<int>(destinations.size()); ++i) {
        // Each row captures its own index, so it selects its destination through onSelect_.
        auto* item = new ShellSideItem(destinations[static_cast<std::size_t>(i)].icon, [this, i] {
            if (onSelect_) onSelect_(i);
        }, this);
        item->setObjectName(QStringLiteral("nav-%1").arg(i));
        items_.push_back(item);
        layout->addWidget(item);
    }

    sessionsHeader_ = new PvText(QStringLiteral("SESSIONS"), PvTypography::labelMedium(), this);
    layout->addSpacing(12);
    layout->addWidget(sessionsHeader_);
    auto* sessions = new QWidget(this);
    sessionsBox_ = new QVBoxLayout(sessions);
    sessionsBox_->setContentsMargins(0, 0, 0, 0);
    sessionsBox_->setSpacing(4);
    layout->addWidget(sessions);
    layout->addStretch(1);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("shellStatus"));
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(6, 12, 0, 0);
    statusRow->setSpacing(10);
    statusDot_ = new PvOnlineDot(false, 10, status);
    statusRow->addWidget(statusDot_, 0, Qt::AlignTop);
    statusTexts_ = new QWidget(status);
    auto* texts = new QVBoxLayout(statusTexts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // A label: it wraps inside the layout (two lines in French) with its height following.
    statusText_ = new QLabel(statusTexts_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setFont(PvTypography::labelMedium().font);
    statusText_->setWordWrap(true);
    versionText_ = new PvText({}, PvTypography::bodySmall(), statusTexts_);
    texts->addWidget(statusText_);
    texts->addWidget(versionText_);
    statusRow->addWidget(statusTexts_, 1);
    layout->addWidget(status);
    onLanguageChange(this, [this] {
        const auto d = shellDestinations();
        // Rows and destinations share indices, since one row was made per destination in the same
        // order.
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setLabel(tr2(this, d[i].fr, d[i].en));
        refresh();
    });
}

void ShellSidebar::setSelectedIndex(int index)
{
    // Exactly one row is selected for an index in range; none for any other.
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setSelected(static_cast<int>(i) == index);
}

void ShellSidebar::setCompact(bool compact)
{
    compact_ = compact;
    setFixedWidth(compact ? 64 : 200);
    // Narrower side margins in compact mode keep the 48-wide rows inside the 64-pixel width.
    layout()->setContentsMargins(compact ? 8 : 12, 16, compact ? 8 : 12, 12);
    wordmark_->setVisible(!compact);
    for (auto* item : items_) item->setCompact(compact);
    for (auto& [engine, item] : sessionItems_) item->setCompact(compact);
    statusTexts_->setVisible(!compact);
    // Refreshed so the session header and the status tooltip follow the new mode.
    refresh();
}

void ShellSidebar::refresh()
{
    // Outgoing sessions that are still going.
    std::vector<SessionEngine*> running;
    // Ended and failed sessions are left out.
    for (SessionEngine* e : c_.clientSessions())
        if (e->phase() != SessionPhase::ended && e->phase() != SessionPhase::failed) running.push_back(e);
    // Compares engines position by position, so any change in order also rebuilds the rows.
    bool same = running.size() == sessionItems_.size();
    for (std::size_t i = 0; same && i < running.size(); ++i) same = sessionItems_[i].first == running[i];
    if (!same) {
        // Deletion is deferred to the event loop rather than done at once.
        for (auto& [engine, item] : sessionItems_) item->deleteLater();
        sessionItems_.clear();
        for (SessionEngine* e : running) {
            // The guard turns a click after the engine is destroyed into a no-op, and the label
            // loop below skips such rows.
            QPointer<SessionEngine> guard(e);
            auto* item = new ShellSideItem(PvIcons::monitor, [this, guard] {
                if (guard && onOpenSession_) onOpenSession_(guard);
            });
            item->setCompact(compact_);
            sessionsBox_->addWidget(item);
            sessionItems_.emplace_back(guard, item);
        }
    }
    for (auto& [engine, item] : sessionItems_) {
        if (!engine) continue;
        const RemotePeer& peer = engine->state().remote;
        const std::string shownId = PvIds::format(peer.pvId);
        // Falls back to the formatted device id when the peer has no name.
        item->setLabel(QString::fromStdString(peer.name.empty() ? shownId : peer.name));
        item->setLive(engine->phase() == SessionPhase::connected);
    }
    // The header shows only when some session runs and the bar is not compact.
    sessionsHeader_->setVisible(!running.empty() && !compact_);

    const L10n& l10n = L10n::of(this);
    statusDot_->setOnline(statusLit(c_.settings(), c_.signalingStatus()));
    statusText_->setText(statusText(l10n, c_.settings(), c_.signalingStatus()));
    // In compact mode the status texts are hidden, so their text moves to the dot's tooltip.
    statusDot_->setToolTip(compact_ ? statusText_->text() : QString());
    versionText_->setText(QStringLiteral("Version ") + QString::fromStdString(c_.appVersion()));
}

void ShellSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const PvSemantic s = pv(this);
    p.fillRect(rect(), s.surface);
    p.setPen(s.border);
    // Draws a one-pixel border along the right edge, against the content.
    p.drawLine(width() - 1, 0, width() - 1, height());
}

}  // namespace pv
