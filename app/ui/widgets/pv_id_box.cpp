/*
 * Shows an identifier in large Sora text on a rounded panel, with a copy button at its right edge.
 * A press runs the caller's copy action, switches the button to its copied face and starts a clock
 * timer that switches it back. The box keeps both labels for buttonLabel() and hands them to the
 * button, whose two faces cross-fade. sizeHint adds the text width, the button and the margins,
 * and the painted text is elided to the space left of the button.
 */
#include "app/ui/widgets/pv_id_box.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "app/engine/clock.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"

namespace pv {
namespace {

// Icon size and icon-to-label gap, shared by sizing and painting so that both agree.
constexpr int kCheck = 14;
constexpr int kGap = 4;

QFont idFont()
{
    QFont f = PvTypography::sora(26, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.08);
    return f;
}

QFont labelFont() { return PvTypography::inter(12, 500); }

// The text button of the box: "copy" and "copied" faces cross-fading over 120 ms.
class CopyButton final : public QAbstractButton {
public:
    explicit CopyButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        fade_.setDuration(static_cast<int>(PvMotion::fast.count()));
        fade_.setStartValue(0.0);
        fade_.setEndValue(0.0);
        connect(&fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    // Written directly by PvIdBox::setLabels, which then calls updateGeometry and update on the
    // button.
    QString copyLabel, copiedLabel;

    void showCopied(bool copied)
    {
        // Value 1 is the copied face. Reversing from the current value avoids a jump when a change
        // lands in the middle of a fade.
        const qreal from = fade_.currentValue().isValid() ? fade_.currentValue().toReal() : 0.0;
        fade_.stop();
        fade_.setStartValue(from);
        fade_.setEndValue(copied ? 1.0 : 0.0);
        if (PvMotion::reduced(this)) fade_.setCurrentTime(fade_.duration());
        else fade_.start();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(labelFont());
        // The width fits the longer label, so the button keeps its size when the faces switch;
        // labels 30 and 42 wide give 14 + 4 + 42 = 60, plus 24 padding, 84.
        const qreal w = kCheck + kGap + std::max(fm.horizontalAdvance(copyLabel), fm.horizontalAdvance(copiedLabel));
        return QSize(qCeil(w) + 24, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The hover layer shows only while the pointer is over the button, and is stronger while
        // pressed.
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(PvColors::withOpacity(PvColors::brand, isDown() ? 0.12 : 0.08));
            p.drawRoundedRect(rect(), 8, 8);
        }
        const qreal v = fade_.currentValue().isValid() ? fade_.currentValue().toReal() : 0.0;
        // Both faces are drawn with complementary opacities, so halfway through the fade each is
        // at 0.5.
        face(p, PvIcons::contentCopy, PvColors::brand, copyLabel, 1 - v);
        face(p, PvIcons::check, PvColors::success, copiedLabel, v);
    }

private:
    void face(QPainter& p, PvIconCode icon, const QColor& iconColor, const QString& label, qreal opacity)
    {
        if (opacity <= 0) return;
        const QFontMetricsF fm(labelFont());
        const qreal w = kCheck + kGap + fm.horizontalAdvance(label);
        // Each face is centred on its own width, so the two can start at different x positions.
        const qreal x = (width() - w) / 2;
        p.save();
        p.setOpacity(opacity);
        PvIcons::paint(p, QRectF(x, (height() - kCheck) / 2.0, kCheck, kCheck), icon, kCheck, iconColor);
        p.setFont(labelFont());
        // Both labels use the brand colour; only the icon colour differs between the faces.
        p.setPen(PvColors::brand);
        p.drawText(QRectF(x + kCheck + kGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.restore();
    }

    QVariantAnimation fade_;
};

}  // namespace

PvIdBox::PvIdBox(Clock& clock, const QString& id, const QString& copyLabel, const QString& copiedLabel,
                 std::function<void()> onCopy, QWidget* parent)
    : QWidget(parent), clock_(clock), id_(id), onCopy_(std::move(onCopy)), button_(new CopyButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->addStretch(1);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    // A fixed vertical policy keeps the height at the sizeHint's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLabels(copyLabel, copiedLabel);
    connect(static_cast<CopyButton*>(button_), &QAbstractButton::clicked, this, &PvIdBox::copy);
}

PvIdBox::~PvIdBox() = default;

void PvIdBox::setId(const QString& id)
{
    id_ = id;
    updateGeometry();
    update();
}

// An empty id shows a placeholder, which sizeHint also measures.
QString PvIdBox::shownId() const { return id_.isEmpty() ? QStringLiteral("--- --- ---") : id_; }

void PvIdBox::setLabels(const QString& copyLabel, const QString& copiedLabel)
{
    copyLabel_ = copyLabel;
    copiedLabel_ = copiedLabel;
    auto* b = static_cast<CopyButton*>(button_);
    b->copyLabel = copyLabel;
    b->copiedLabel = copiedLabel;
    b->setAccessibleName(copyLabel);
    b->updateGeometry();
    b->update();
}

void PvIdBox::setOnCopy(std::function<void()> onCopy) { onCopy_ = std::move(onCopy); }

QString PvIdBox::buttonLabel() const { return copied_ ? copiedLabel_ : copyLabel_; }

void PvIdBox::copy()
{
    // The action runs before the face changes; a box without an action still shows the copied
    // face.
    if (onCopy_) onCopy_();
    setCopied(true);
    // Each press has its own period; whichever ends first brings the copy label back. The timers
    // belong to the box, so none fires once it is gone.
    periods_.push_back(clock_.singleShot(kCopiedTime, this, [this] { setCopied(false); }));
    // Finished timers are pruned on each press, so the list holds only the running ones, the new
    // one included.
    std::erase_if(periods_, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
}

void PvIdBox::setCopied(bool copied)
{
    // Presses while the box already shows copied leave the fade alone; only a real change
    // animates.
    if (copied_ == copied) return;
    copied_ = copied;
    static_cast<CopyButton*>(button_)->showCopied(copied);
}

QSize PvIdBox::sizeHint() const
{
    const QFontMetricsF fm(idFont());
    const int text = qCeil(fm.horizontalAdvance(shownId()));
    const QSize b = button_->sizeHint();
    // 14 left margin, the text, 12 before the button, the button, 10 right margin; the height is
    // the taller of text and button plus 10 above and below. A 180-wide text, 84-wide button, font
    // height 34 and button height 36 give 300 × 56.
    return QSize(14 + text + 12 + b.width() + 10, std::max(qCeil(fm.height()), b.height()) + 20);
}

void PvIdBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pv(this).surfaceAlt);
    p.drawRoundedRect(rect(), 8, 8);
    p.setFont(idFont());
    // Dark themes use a fixed light tint instead of navy.
    p.setPen(pvIsDark(this) ? QColor(0xE6, 0xEC, 0xF8) : PvColors::navy);
    // The text box ends 8 pixels before the button's left edge, so a long id is elided rather than
    // drawn under the button.
    const QRectF textBox(14, 0, button_->x() - 14 - 8, height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(idFont()).elidedText(shownId(), Qt::ElideRight, textBox.width()));
}

}  // namespace pv
