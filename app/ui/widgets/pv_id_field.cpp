/*
 * Implements the ID entry field. The constructor sets the font, the placeholder and a
 * PvIdInputFormatter validator, and wires Enter to the stored callback. placeSuffix pins the
 * optional suffix to the right edge whenever the suffix changes or the field resizes, and reserves
 * a matching right text margin so typed text stops before it.
 */
#include "app/ui/widgets/pv_id_field.h"

#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_id_input_formatter.h"

namespace pv {

PvIdField::PvIdField(std::function<void(const QString&)> onSubmitted, QWidget* parent)
    : QLineEdit(parent), onSubmitted_(std::move(onSubmitted))
{
    QFont f = PvTypography::sora(18, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    setFont(f);
    setPlaceholderText(QStringLiteral("___ ___ ___"));
    setValidator(new PvIdInputFormatter(this));
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    setClearButtonEnabled(false);
    // The callback is read when Enter is pressed, so a later setOnSubmitted takes effect, and an
    // empty callback makes Enter do nothing.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (onSubmitted_) onSubmitted_(text());
    });
}

void PvIdField::setOnSubmitted(std::function<void(const QString&)> onSubmitted) { onSubmitted_ = std::move(onSubmitted); }

void PvIdField::setSuffix(QWidget* suffix)
{
    delete suffix_;
    suffix_ = suffix;
    if (suffix_) {
        suffix_->setParent(this);
        suffix_->show();
    }
    placeSuffix();
}

void PvIdField::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    placeSuffix();
}

void PvIdField::placeSuffix()
{
    if (!suffix_) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    const QSize s = suffix_->sizeHint();
    // Example: a 200 × 40 field with a 24 × 24 suffix places it at (168, 8) and sets a 32-pixel
    // right margin.
    suffix_->setGeometry(width() - s.width() - 8, (height() - s.height()) / 2, s.width(), s.height());
    setTextMargins(0, 0, s.width() + 8, 0);
}

}  // namespace pv
