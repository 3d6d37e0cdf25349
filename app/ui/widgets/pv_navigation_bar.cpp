/*
 * Draws a row of equal-width destination slots and maps pointer positions back to them. slot()
 * splits the width evenly and indexAt() finds the slot under a point; painting, hover, clicks and
 * tooltips all go through these two. Selection and hover are plain indices, with -1 meaning no
 * hover.
 */
#include "app/ui/widgets/pv_navigation_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"

namespace pv {

PvNavigationBar::PvNavigationBar(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PvNavigationBar::setDestinations(const QList<Destination>& destinations)
{
    destinations_ = destinations;
    update();
}

void PvNavigationBar::setLabels(const QStringList& labels)
{
    // Only as many labels as both lists hold are applied; extra labels are ignored and missing
    // ones keep their old text.
    for (int i = 0; i < destinations_.size() && i < labels.size(); ++i) destinations_[i].label = labels[i];
    update();
}

void PvNavigationBar::setShowLabels(bool show)
{
    showLabels_ = show;
    updateGeometry();
    update();
}

void PvNavigationBar::setSelectedIndex(int index)
{
    // The index is not range-checked; one outside the list highlights nothing.
    selected_ = index;
    update();
}

QSize PvNavigationBar::sizeHint() const { return QSize(360, showLabels_ ? 80 : 64); }

QRectF PvNavigationBar::slot(int index) const
{
    // With no destinations the division is skipped. Example: 360 wide with 4 destinations gives
    // 90-pixel slots, slot 2 starting at x = 180.
    const qreal w = destinations_.isEmpty() ? width() : qreal(width()) / destinations_.size();
    return QRectF(index * w, 0, w, height());
}

int PvNavigationBar::indexAt(QPointF pos) const
{
    for (int i = 0; i < destinations_.size(); ++i)
        if (slot(i).contains(pos)) return i;
    return -1;
}

void PvNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PvSemantic s = pv(this);
    p.fillRect(rect(), s.surface);
    p.fillRect(QRectF(0, 0, width(), 1), s.border);
    const QFont labelFont = PvTypography::inter(12, 500);
    for (int i = 0; i < destinations_.size(); ++i) {
        const QRectF box = slot(i);
        const bool selected = i == selected_;
        // Without labels the 32-pixel pill is centred vertically: a 64-pixel bar puts its top at
        // 16.
        const qreal iconTop = showLabels_ ? 12 : (height() - 32) / 2.0;
        const QRectF pill(box.center().x() - 32, iconTop, 64, 32);
        if (selected || i == hovered_) {
            p.setPen(Qt::NoPen);
            // A hovered slot that is not selected gets the highlight at 55 % opacity.
            p.setBrush(selected ? s.highlight : PvColors::withOpacity(s.highlight, 0.55));
            p.drawRoundedRect(pill, 16, 16);
        }
        PvIcons::paint(p, pill, destinations_[i].icon, 22, selected ? PvColors::brand : s.textMuted);
        if (showLabels_) {
            p.setFont(labelFont);
            p.setPen(s.text);
            p.drawText(QRectF(box.left(), pill.bottom() + 4, box.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                       destinations_[i].label);
        }
    }
}

void PvNavigationBar::mouseMoveEvent(QMouseEvent* e)
{
    const int at = indexAt(e->position());
    if (at != hovered_) {
        hovered_ = at;
        update();
    }
}

void PvNavigationBar::mouseReleaseEvent(QMouseEvent* e)
{
    const int at = indexAt(e->position());
    if (e->button() != Qt::LeftButton || at < 0) return;
    if (at != selected_) setSelectedIndex(at);
    // The signal fires even when the slot was already selected, so listeners also see re-taps.
    emit destinationSelected(at);
}

void PvNavigationBar::leaveEvent(QEvent*)
{
    hovered_ = -1;
    update();
}

bool PvNavigationBar::event(QEvent* e)
{
    // With labels shown, tooltips take the default path; icons-only shows the slot's label, or
    // hides the tooltip between slots.
    if (e->type() == QEvent::ToolTip && !showLabels_) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int at = indexAt(help->pos());
        if (at >= 0) QToolTip::showText(help->globalPos(), destinations_[at].label, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

}  // namespace pv
