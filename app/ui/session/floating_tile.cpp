/*
 * Paints one strip button entirely from its FloatingAction. setAction replaces the action and
 * keeps the object name, tooltip and accessible name in step before repainting.
 */
#include "app/ui/session/floating_tile.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"

namespace pv {

FloatingTile::FloatingTile(FloatingAction action, QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(tileSize, tileSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);  // keys belong to the remote view
    setAttribute(Qt::WA_Hover);
    setAction(std::move(action));
}

void FloatingTile::setAction(FloatingAction action)
{
    action_ = std::move(action);
    // The name follows the key, so the tile of the "chat" action is named "floating_chat".
    setObjectName(QStringLiteral("floating_") + QString::fromStdString(action_.key));
    setToolTip(action_.label);
    setAccessibleName(action_.label);
    update();
}

// Counts above 99 show as "99": a badge of 150 reads "99".
QString FloatingTile::badgeText() const { return action_.badge > 99 ? QStringLiteral("99") : QString::number(action_.badge); }

void FloatingTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor fill = Qt::transparent;
    // Danger wins over active, and either one wins over the hover or pressed tint.
    if (action_.danger)
        fill = PvColors::danger;
    else if (action_.active)
        fill = PvColors::brand;
    else if (underMouse() || isDown())
        fill = PvColors::withOpacity(PvColors::brand, 0.12);
    // An idle tile not under the mouse has a transparent fill and draws no background.
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 14, 14);
    }
    const bool coloured = action_.danger || action_.active;
    const QColor ink = coloured ? PvColors::onColor : (pvIsDark(this) ? QColor(0xE6, 0xEC, 0xF8) : PvColors::navy);
    PvIcons::paint(p, box, action_.icon, 20, ink);
    if (action_.live) {
        // The live dot's 8-pixel box sits 3 pixels in from the top and from the right edge.
        const QRectF dot(box.right() - 11, 3, 8, 8);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(PvColors::danger);
        p.drawEllipse(dot);
    }
    if (action_.badge > 0) {
        const QString count = badgeText();
        const QFont font = PvTypography::inter(9, 700);
        // At least 14 pixels wide, so one digit gets a circle; longer counts get their text width
        // plus 6 pixels.
        const qreal w = std::max<qreal>(14, QFontMetricsF(font).horizontalAdvance(count) + 6);
        // The pill hugs the tile's top-right corner.
        const QRectF pill(box.right() - w, 0, w, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::danger);
        p.drawRoundedRect(pill, 7, 7);
        p.setFont(font);
        p.setPen(PvColors::onColor);
        p.drawText(pill, Qt::AlignCenter, count);
    }
}

}  // namespace pv
