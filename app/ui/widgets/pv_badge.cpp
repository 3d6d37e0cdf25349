/*
 * Draws a small labelled pill whose text and fill colours come from a fixed table per tone.
 * sizeHint derives the pill's size from the label's width in the badge font. Painting fills
 * whatever rect the layout gives, so the size hint is what keeps the padding.
 */
#include "app/ui/widgets/pv_badge.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/theme/pv_typography.h"

namespace pv {
namespace {

QFont badgeFont() { return PvTypography::inter(11, 600); }

}  // namespace

PvBadgeColors pvBadgeColors(PvBadgeTone tone)
{
    switch (tone) {
    case PvBadgeTone::ok:
        return {QColor(0x17, 0x7A, 0x55), QColor(0xE4, 0xF5, 0xEE)};
    case PvBadgeTone::blue:
        return {QColor(0x0B, 0x57, 0xD0), QColor(0xE7, 0xF0, 0xFF)};
    case PvBadgeTone::grey:
        return {QColor(0x6B, 0x7A, 0x99), QColor(0xEE, 0xF2, 0xF8)};
    case PvBadgeTone::warn:
        return {QColor(0x8A, 0x5A, 0x0A), QColor(0xFF, 0xF4, 0xE5)};
    }
    // Reached only for a value outside the four tones, giving default colours.
    return {};
}

PvBadge::PvBadge(const QString& label, PvBadgeTone tone, QWidget* parent) : QWidget(parent), label_(label), tone_(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Also set here because the label is painted, not held in a text widget.
    setAccessibleName(label);
}

void PvBadge::setLabel(const QString& label)
{
    label_ = label;
    setAccessibleName(label);  // painted text: screen readers need it as the name
    // The hint depends on the label width.
    updateGeometry();
    update();
}

void PvBadge::setTone(PvBadgeTone tone)
{
    tone_ = tone;
    update();
}

QSize PvBadge::sizeHint() const
{
    const QFontMetricsF fm(badgeFont());
    // Adds 9 pixels each side and 2 above and below. A 40.3-pixel label with a 13.2-pixel line
    // gives 59 × 18.
    return QSize(qCeil(fm.horizontalAdvance(label_)) + 18, qCeil(fm.height()) + 4);
}

void PvBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PvBadgeColors c = pvBadgeColors(tone_);
    // The whole widget rect is used, so a stretched badge paints a wider pill.
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    // Capped at half the height so the ends are full semicircles; an 18-pixel badge gets radius 9.
    const qreal r = std::min<qreal>(20, box.height() / 2);
    p.drawRoundedRect(box, r, r);
    p.setFont(badgeFont());
    p.setPen(c.text);
    p.drawText(box, Qt::AlignCenter, label_);
}

}  // namespace pv
