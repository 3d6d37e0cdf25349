/*
 * Builds and updates the session screen's top bar. From left to right, the constructor lays out
 * the status pill, a sideways-scrolling row of tool chips, the peer label that shares the row's
 * space, and the compact End button. setTools shows the chip row or the peer label, depending on
 * whether any tools are given. chips_ lists the chips in the same order as the row layout, and
 * setTools compares against that order to decide whether to update the chips in place or rebuild
 * the row.
 */
#include "app/ui/session/session_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/session/session_tool_chip.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_online_dot.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

SessionToolbar::SessionToolbar(std::function<void()> onEnd, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionToolbar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(10);

    auto* pill = new QWidget(this);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(6);
    dot_ = new PvOnlineDot(false, 8, pill);
    pillRow->addWidget(dot_);
    status_ = new PvText({}, {PvTypography::inter(11, 600), 0, PvTone::text}, pill);
    status_->setObjectName(QStringLiteral("sessionStatus"));
    pillRow->addWidget(status_);
    row->addWidget(pill);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Only sideways scrolling is allowed, and its scroll bar is a thin 4 px line.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Makes the scroll area and the viewport's child transparent, so the surface that paintEvent
    // fills shows behind the chips.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll_->horizontalScrollBar()->setFixedHeight(4);
    // Created without a parent; setWidget below places it inside the scroll area.
    row_ = new QWidget();
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(2);
    // The trailing stretch keeps the chips packed to the left, and setTools inserts every chip
    // just before it.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    row->addWidget(scroll_, 1);

    peer_ = new PvText({}, {PvTypography::inter(12, 500), 0, PvTone::text}, this);
    peer_->setObjectName(QStringLiteral("sessionPeer"));
    peer_->setElide(true);
    // Stays hidden until setTools receives an empty list.
    peer_->hide();
    row->addWidget(peer_, 1);

    end_ = new PvDangerButton({}, std::move(onEnd), this);
    end_->setObjectName(QStringLiteral("sessionEnd"));
    end_->setCompact(true);
    end_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(end_);
}

void SessionToolbar::setStatus(bool connected, const QString& text)
{
    dot_->setOnline(connected);
    status_->setText(text);
}

QString SessionToolbar::statusText() const { return status_->text(); }
QString SessionToolbar::endLabel() const { return end_->label(); }

void SessionToolbar::setTools(std::vector<FloatingAction> tools)
{
    scroll_->setVisible(!tools.empty());
    peer_->setVisible(tools.empty());
    // The chips are reused only when the new keys match the current ones one for one and in order.
    // For example, [view, chat] against [view, chat] updates the chips in place, while [chat,
    // view] or an added tool rebuilds the row.
    bool same = tools.size() == chips_.size();
    for (std::size_t i = 0; same && i < tools.size(); ++i) same = chips_[i]->action().key == tools[i].key;
    if (same) {
        // setAction relayouts only the chips whose label, badge or active flag changed.
        for (std::size_t i = 0; i < tools.size(); ++i) chips_[i]->setAction(std::move(tools[i]));
        return;
    }
    // Later: a chip may be the one whose click rebuilt the row.
    for (SessionToolChip* c : chips_) {
        c->hide();
        c->deleteLater();
    }
    chips_.clear();
    for (FloatingAction& t : tools) {
        auto* chip = new SessionToolChip(std::move(t), row_);
        // count() - 1 is the index of the stretch, so each new chip lands after the earlier ones
        // and before the stretch.
        rowLayout_->insertWidget(rowLayout_->count() - 1, chip);
        chips_.push_back(chip);
    }
}

SessionToolChip* SessionToolbar::chip(const std::string& key) const
{
    // Searches by key in order and returns the first match, or null when no chip has that key.
    for (SessionToolChip* c : chips_)
        if (c->action().key == key) return c;
    return nullptr;
}

void SessionToolbar::setPeerLabel(const QString& label) { peer_->setText(label); }

void SessionToolbar::setEndLabel(const QString& label) { end_->setLabel(label); }

void SessionToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const PvSemantic c = pv(this);
    p.fillRect(rect(), c.surface);
    // Draws a one-pixel border line along the bottom edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), c.border);
}

}  // namespace pv
