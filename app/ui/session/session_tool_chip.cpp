/*
 * Draws one tool of the session toolbar as a button that holds a single FloatingAction, sizes
 * itself from that action's label and badge, and paints the icon, the label and an optional count
 * pill by hand. setAction is the only way the action changes, and the constructor goes through it
 * as well. Clicks are passed on to the action's onTap. Hover is tracked in the enter and leave
 * events, and it only changes the background while the chip is not active.
 */
#include "app/ui/session/session_tool_chip.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"

namespace pv {
namespace {
// These pixel sizes are shared by sizeHint and paintEvent, and both must agree so that the painted
// content fits the hinted width.
constexpr qreal kIcon = 14;
constexpr qreal kPadX = 8;
constexpr qreal kGap = 5;
constexpr int kHeight = 28;
QFont badgeFont() { return PvTypography::inter(10, 700); }
}  // namespace

SessionToolChip::SessionToolChip(FloatingAction action, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);  // keys belong to the remote view
    setAttribute(Qt::WA_Hover);
    // The lambda reads action_ at click time, so a later setAction changes what a click runs
    // without reconnecting. A chip whose action has no onTap does nothing when clicked.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_.onTap) action_.onTap();
    });
    setAction(std::move(action));
}

void SessionToolChip::setAction(FloatingAction action)
{
    // Only the label, the badge and the active flag change the width, since active switches the
    // label weight from 500 to 600. Only these call updateGeometry; a change of icon or key just
    // repaints.
    const bool resized = action.label != action_.label || action.badge != action_.badge || action.active != action_.active;
    action_ = std::move(action);
    // The object name follows the key, so "chat" gives "tool_chat".
    setObjectName(QStringLiteral("tool_") + QString::fromStdString(action_.key));
    setText(action_.label);
    setAccessibleName(action_.label);
    if (resized) updateGeometry();
    update();
}

QFont SessionToolChip::labelFont() const { return PvTypography::inter(11, action_.active ? 600 : 500); }

// Counts above 99 are shown as "99", so the pill is never wider than two digits.
QString SessionToolChip::badgeText() const { return action_.badge > 99 ? QStringLiteral("99") : QString::number(action_.badge); }

QSize SessionToolChip::sizeHint() const
{
    // The width is padding, icon, gap, label advance and padding. A badge adds a gap and a pill
    // that is 16 px wide, or the text width plus 8 px when that is wider.
    qreal w = kPadX + kIcon + kGap + QFontMetricsF(labelFont()).horizontalAdvance(action_.label) + kPadX;
    if (action_.badge > 0) w += kGap + std::max<qreal>(16, QFontMetricsF(badgeFont()).horizontalAdvance(badgeText()) + 8);
    // The width is rounded up to whole pixels, and the height is always 28.
    return {qCeil(w), kHeight};
}

void SessionToolChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PvSemantic colors = pv(this);
    // Inset by half a pixel so that the antialiased edges of the rounded rectangle stay inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Active wins over hover and press, so an active chip keeps its tint while hovered or held
    // down.
    if (action_.active) {
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::withOpacity(PvColors::brand, pvIsDark(this) ? 0.22 : 0.10));
        p.drawRoundedRect(box, 8, 8);
    } else if (hovered_ || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.highlight);
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor ink = action_.active ? (pvIsDark(this) ? PvColors::brandTint : PvColors::brand) : colors.textMuted;
    qreal x = kPadX;
    PvIcons::paint(p, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), action_.icon, kIcon, ink);
    x += kIcon + kGap;
    p.setFont(labelFont());
    p.setPen(ink);
    const qreal labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(action_.label);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, action_.label);
    x += labelWidth + kGap;
    if (action_.badge > 0) {
        const QString count = badgeText();
        const qreal w = std::max<qreal>(16, QFontMetricsF(badgeFont()).horizontalAdvance(count) + 8);
        // The 16 px pill is centred vertically, and its 8 px radius makes both ends fully round.
        const QRectF pill(x, (height() - 16) / 2.0, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::danger);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(badgeFont());
        p.setPen(PvColors::onColor);
        p.drawText(pill, Qt::AlignCenter, count);
    }
}

void SessionToolChip::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    update();
    // The base handler still runs after the hover flag has been set.
    QAbstractButton::enterEvent(e);
}

void SessionToolChip::leaveEvent(QEvent* e)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

}  // namespace pv
