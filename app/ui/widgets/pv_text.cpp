/*
 * A painted text widget with an exact line step. Setters update text_ and style_, or the wrap and
 * elide flags, and call relayout() so size hints are recomputed and the widget repaints.
 * lineStep() decides each line's height. For wrapped text, layoutLines both measures
 * heightForWidth and draws in paintEvent. Single-line text is drawn directly, elided when asked.
 */
#include "app/ui/widgets/pv_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "app/theme/pv_theme.h"

namespace pv {
namespace {

// Caps the preferred width of wrapped text, so long texts suggest 360 px rather than one very wide
// line.
constexpr int kWrapHintWidth = 360;

// Lays `text` out in lines of `width` with a fixed line step; calls `line` for each laid-out line.
template <typename Fn>
qreal layoutLines(const QString& text, const QFont& font, qreal width, qreal step, Qt::Alignment align, Fn&& line)
{
    QTextLayout layout(text, font);
    // Only the horizontal flags go to the layout; vertical placement is handled by the caller.
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        // Each line is centred in its step: with step 24, ascent 15 and descent 4, the glyphs
        // start 2.5 px below the step's top.
        l.setPosition(QPointF(0, y + (step - l.ascent() - l.descent()) / 2));
        y += step;
    }
    layout.endLayout();
    line(layout);
    // The total height is always the number of lines times the step.
    return y;
}

}  // namespace

PvText::PvText(const QString& text, const PvTextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style)
{
    setFont(style_.font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text_);
}

void PvText::setText(const QString& text)
{
    // Setting the same text again costs no relayout.
    if (text == text_) return;
    text_ = text;
    // What a screen reader reads (a painted text has no label of its own).
    setAccessibleName(text_);
    relayout();
}

void PvText::setTextStyle(const PvTextStyle& style)
{
    style_ = style;
    setFont(style_.font);
    relayout();
}

void PvText::setTone(PvTone tone)
{
    style_.tone = tone;
    // Choosing a tone drops any fixed colour, so the theme colour applies again.
    color_.reset();
    update();
}

void PvText::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void PvText::setLineHeight(qreal multiple)
{
    style_.lineHeight = multiple;
    relayout();
}

void PvText::setWordWrap(bool wrap)
{
    wrap_ = wrap;
    // Wrapping and eliding rule each other out; turning one on turns the other off.
    if (wrap) elide_ = false;
    QSizePolicy sp = sizePolicy();
    // The height-for-width flag lets layouts ask heightForWidth() for the wrapped height.
    sp.setHeightForWidth(wrap);
    setSizePolicy(sp);
    relayout();
}

void PvText::setElide(bool elide)
{
    elide_ = elide;
    if (elide) wrap_ = false;
    // An Ignored horizontal policy lets layouts shrink the text below its natural width, and the
    // ellipsis absorbs the difference.
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Fixed);
    relayout();
}

void PvText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QColor PvText::effectiveColor() const
{
    // A fixed colour wins over the tone until setTone() clears it.
    if (color_) return *color_;
    const PvSemantic s = pv(this);
    return style_.tone == PvTone::muted ? s.textMuted : s.text;
}

qreal PvText::lineStep() const
{
    const QFontMetricsF fm(font());
    // The step is the multiple of the pixel size, but never less than the glyph height: 1.5 × 14
    // px gives 21.
    if (style_.lineHeight > 0) return std::max(style_.lineHeight * font().pixelSize(), fm.ascent() + fm.descent());
    return fm.lineSpacing();
}

QSize PvText::sizeHint() const
{
    const QFontMetricsF fm(font());
    qreal natural = 0;
    // The natural width is that of the widest line between newlines.
    for (const QString& part : text_.split(QLatin1Char('\n'))) natural = std::max(natural, fm.horizontalAdvance(part));
    if (wrap_) {
        const int w = qCeil(std::min<qreal>(natural, kWrapHintWidth));
        return QSize(w, heightForWidth(w));
    }
    return QSize(qCeil(natural) + 1, qCeil(lineStep()));
}

QSize PvText::minimumSizeHint() const
{
    // Wrapped or elided text can shrink to 16 px wide, but always keeps one line of height.
    if (wrap_ || elide_) return QSize(16, qCeil(lineStep()));
    return sizeHint();
}

int PvText::heightForWidth(int width) const
{
    if (!wrap_) return qCeil(lineStep());
    // The width is kept at least 1, so the layout always gets a positive line width.
    const qreal h = layoutLines(text_, font(), std::max(1, width), lineStep(), alignment_, [](QTextLayout&) {});
    // Empty text still reports one line of height.
    return qCeil(std::max(h, lineStep()));
}

void PvText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(effectiveColor());
    p.setFont(font());
    const qreal step = lineStep();
    if (!wrap_) {
        const QFontMetricsF fm(font());
        const QString shown = elide_ ? fm.elidedText(text_, Qt::ElideRight, width()) : text_;
        // The step is centred in the widget, then the glyph box within the step, matching the
        // per-line placement in layoutLines.
        const qreal top = (height() - step) / 2 + (step - fm.ascent() - fm.descent()) / 2;
        QRectF box(0, top, width(), fm.ascent() + fm.descent());
        p.drawText(box, static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), shown);
        return;
    }
    const qreal total = heightForWidth(width());
    qreal top = 0;
    // The wrapped block is placed vertically by the alignment; the default is top.
    if (alignment_ & Qt::AlignVCenter) top = (height() - total) / 2;
    else if (alignment_ & Qt::AlignBottom) top = height() - total;
    layoutLines(text_, font(), width(), step, alignment_, [&](QTextLayout& layout) { layout.draw(&p, QPointF(0, top)); });
}

void PvText::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A font set from outside changes the metrics, so the size hints must be recomputed.
    if (e->type() == QEvent::FontChange) relayout();
}

void PvText::relayout()
{
    updateGeometry();
    update();
}

}  // namespace pv
