/*
 * Implements a custom-painted button in filled, outlined and text variants. The label, optional
 * icon, colours and compact flag feed both sizeHint and paintEvent. updateState ties the enabled
 * state, the optional pressable effect and the loading spinner to whether an action exists and
 * whether loading is on. Three QVariantAnimations drive repaints: an endless spin for the loading
 * ring, a ripple that grows on press and a fade on release. Clicks reach the callback only while
 * not loading.
 */
#include "app/ui/widgets/pv_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_pressable.h"

#include <cmath>
#include <numbers>

namespace pv {
namespace {

// Corner radius, icon side, icon-to-label gap and loading ring diameter, all in pixels.
constexpr qreal kRadius = 8;
constexpr int kIcon = 16;
constexpr int kGap = 6;
constexpr int kRing = 18;

}  // namespace

PvButton::PvButton(Variant variant, const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), variant_(variant), onPressed_(std::move(onPressed))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The callback runs only when one is set and loading is off; loading also disables the
        // button through updateState.
        if (onPressed_ && !loading_) onPressed_();
    });
    spin_.setStartValue(0.0);
    spin_.setEndValue(1.0);
    spin_.setDuration(1400);
    // A loop count of -1 repeats until updateState stops it.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    ripple_.setStartValue(0.0);
    ripple_.setEndValue(1.0);
    ripple_.setDuration(300);
    ripple_.setEasingCurve(QEasingCurve::OutCubic);
    rippleFade_.setStartValue(1.0);
    rippleFade_.setEndValue(0.0);
    rippleFade_.setDuration(220);
    for (auto* a : {&ripple_, &rippleFade_}) connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Run last so the initial enabled state and spinner match the callback and loading flag just
    // set.
    updateState();
}

PvButton::~PvButton() = default;

void PvButton::setLabel(const QString& label)
{
    setText(label);
    updateGeometry();
    update();
}

void PvButton::setIconCode(PvIconCode icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

void PvButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    // Setting or clearing the callback can enable or disable the button.
    updateState();
}

void PvButton::setLoading(bool loading)
{
    loading_ = loading;
    updateState();
}

void PvButton::setExpand(bool expand)
{
    // Only the width may expand; the height stays fixed.
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PvButton::setCompact(bool compact)
{
    compact_ = compact;
    updateGeometry();
    update();
}

void PvButton::setColor(std::optional<QColor> color)
{
    color_ = std::move(color);
    update();
}

void PvButton::enablePressable()
{
    pressable_ = PvPressable::attach(this);
    // The new pressable gets the current enabled state at once.
    updateState();
}

void PvButton::updateState()
{
    // Loading disables the button even when it has an action.
    const bool enabled = hasAction() && !loading_;
    setEnabled(enabled);
    if (pressable_) pressable_->setEnabled(enabled);
    // Started only if not running, so a repeated setLoading(true) does not restart the ring.
    if (loading_ && spin_.state() != QAbstractAnimation::Running) spin_.start();
    if (!loading_) spin_.stop();
    update();
}

QFont PvButton::labelFont() const
{
    return variant_ == Variant::text ? PvTypography::inter(13, 500) : PvTypography::inter(14, 600);
}

// Compact and text buttons use 12 pixels each side, the others 16.
int PvButton::padding() const { return (compact_ || variant_ == Variant::text) ? 12 : 16; }

QSize PvButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    qreal w = fm.horizontalAdvance(text());
    // An icon with a 30-pixel label "Save" gives 30 + 16 + 6 = 52, and then 84 wide with padding.
    if (icon_ != PvIcons::none) w += kIcon + (text().isEmpty() ? 0 : kGap);
    const int minH = compact_ ? 32 : 40;
    // The width never drops below 48 for text buttons or 64 for others, and the height is 32 or
    // 40.
    return QSize(std::max(qCeil(w) + 2 * padding(), variant_ == Variant::text ? 48 : 64), minH);
}

QSize PvButton::minimumSizeHint() const
{
    // An outlined button's label ends with an ellipsis rather than forcing the width.
    if (variant_ == Variant::outlined) return QSize(2 * padding() + 24, sizeHint().height());
    return sizeHint();
}

void PvButton::setTextColor(std::optional<QColor> color)
{
    textColor_ = color;
    update();
}

QColor PvButton::foreground() const
{
    const PvSemantic s = pv(this);
    switch (variant_) {
    case Variant::filled:
        return textColor_.value_or(PvColors::onColor);
    case Variant::outlined:
    case Variant::text:
        // Outlined and text buttons dim to muted text when disabled; a filled button's dimming is
        // done in paintEvent.
        if (!isEnabled()) return PvColors::withOpacity(s.textMuted, 0.7);
        return color_.value_or(PvColors::brand);
    }
    // Reached only for a variant outside the enum.
    return s.text;
}

void PvButton::paintRing(QPainter& p, const QRectF& box, const QColor& color) const
{
    // The value is invalid before the spinner first runs, which is read as 0.
    const qreal v = spin_.currentValue().isValid() ? spin_.currentValue().toReal() : 0.0;
    // The sweep swells from 90 to 270 degrees and back each loop (v = 0.5 gives 270), while the
    // start turns clockwise twice per loop.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(v * 2 * std::numbers::pi));
    const qreal start = -v * 720;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(PvColors::withOpacity(color, 0.25), 2));
    // Inset by 1 so the 2-pixel pen stays inside the ring box.
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    // Qt arc angles are in sixteenths of a degree; the negative sweep runs clockwise.
    p.drawArc(box.adjusted(1, 1, -1, -1), qRound(start * 16), qRound(-sweep * 16));
}

void PvButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PvSemantic s = pv(this);
    // The half-pixel inset puts a 1-pixel outline on pixel centres so it draws sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kRadius, kRadius);
    const QColor fg = foreground();

    // Background and outline.
    if (variant_ == Variant::filled) {
        QColor fill = color_.value_or(PvColors::brand);
        // A disabled filled button fades to 40 %, except while loading, when the ring shows on the
        // full colour.
        if (!isEnabled() && !loading_) fill = PvColors::withOpacity(fill, 0.4);
        p.fillPath(shape, fill);
    } else if (variant_ == Variant::outlined) {
        p.fillPath(shape, s.surface);
        // The outline uses the explicit colour if set, otherwise the border in dark themes and
        // lightControl in light ones; disabled always uses the border.
        QColor line = color_.value_or(pvIsDark(this) ? s.border : PvColors::lightControl);
        if (!isEnabled()) line = s.border;
        p.setPen(QPen(line, 1));
        p.drawPath(shape);
    }

    // State layers: hover, focus, press ripple.
    if (isEnabled()) {
        qreal layer = 0;
        if (hovered_) layer = 0.08;
        // Focus at 0.10 replaces hover at 0.08 instead of adding to it.
        if (hasFocus() && focusPolicy() != Qt::NoFocus) layer = std::max(layer, 0.10);
        if (layer > 0) p.fillPath(shape, PvColors::withOpacity(fg, layer));
    }
    // During the fade the ripple follows its 1 to 0 value, while held down it stays at full
    // strength, and otherwise it is hidden.
    const qreal fade = rippleFade_.state() == QAbstractAnimation::Running ? rippleFade_.currentValue().toReal()
                       : isDown()                                      ? 1.0
                                                                       : 0.0;
    // ripple_ has no value until the first press, so nothing is drawn before one.
    if (fade > 0 && ripple_.currentValue().isValid()) {
        // Reach is the distance to the farthest corner, so the full ripple covers the button; a
        // press at (10, 20) on 100 × 40 gives about 92.2.
        const qreal reach = std::hypot(std::max(ripplePos_.x(), width() - ripplePos_.x()),
                                       std::max(ripplePos_.y(), height() - ripplePos_.y()));
        p.save();
        p.setClipPath(shape);
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::withOpacity(fg, 0.12 * fade));
        // The circle starts at 20 % of reach and grows to all of it.
        const qreal radius = reach * (0.2 + 0.8 * ripple_.currentValue().toReal());
        p.drawEllipse(ripplePos_, radius, radius);
        p.restore();
    }

    // Content.
    if (loading_) {
        const QRectF ring(QPointF(width() / 2.0 - kRing / 2.0, height() / 2.0 - kRing / 2.0), QSizeF(kRing, kRing));
        paintRing(p, ring, variant_ == Variant::filled ? PvColors::onColor : PvColors::brand);
        // While loading only the ring is drawn, with no label or icon.
        return;
    }
    const QFontMetricsF fm(labelFont());
    const bool hasIcon = icon_ != PvIcons::none;
    const qreal iconW = hasIcon ? kIcon + (text().isEmpty() ? 0 : kGap) : 0;
    // Room never goes negative, and the label is elided to fit beside the icon.
    const qreal room = std::max<qreal>(0, width() - 2 * padding() - iconW);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, room);
    const qreal contentW = iconW + fm.horizontalAdvance(shown);
    // The icon and label are centred together as one group.
    qreal x = (width() - contentW) / 2;
    QColor textColor = fg;
    // A disabled filled label keeps 85 % of its colour over the faded fill.
    if (variant_ == Variant::filled && !isEnabled()) textColor = PvColors::withOpacity(fg, 0.85);
    if (hasIcon) {
        PvIcons::paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), icon_, kIcon, textColor);
        x += iconW;
    }
    p.setFont(labelFont());
    p.setPen(textColor);
    // The box runs from x to the right edge and is left-aligned, so the text follows the icon.
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void PvButton::mousePressEvent(QMouseEvent* e)
{
    // The base class runs first so press and click handling happen even when no ripple is drawn;
    // only an enabled left press starts one.
    QAbstractButton::mousePressEvent(e);
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    ripplePos_ = e->position();
    // The fade is stopped so a quick second press shows its ripple at full strength.
    rippleFade_.stop();
    ripple_.stop();
    ripple_.start();
}

void PvButton::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractButton::mouseReleaseEvent(e);
    // The fade starts on every release, and paintEvent skips it if no ripple has a value.
    rippleFade_.start();
}

void PvButton::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    // Repaints so the hover layer appears at once.
    update();
    QAbstractButton::enterEvent(e);
}

void PvButton::leaveEvent(QEvent* e)
{
    hovered_ = false;
    // Repaints so the hover layer is removed at once.
    update();
    QAbstractButton::leaveEvent(e);
}

}  // namespace pv
