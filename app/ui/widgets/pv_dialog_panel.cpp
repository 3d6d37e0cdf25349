/*
 * Lays the dialog out as one column: the title at index 0, hidden until a non-empty title is set,
 * then the body inserted at index 1 with stretch 1, then the action row. The row's leading stretch
 * pushes added actions to the right. The panel paints only its rounded surface, and the size hints
 * keep the width between 280 and 560.
 */
#include "app/ui/widgets/pv_dialog_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

PvTextStyle titleStyle()
{
    QFont f = PvTypography::sora(16, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.32);
    return {f, 1.15, PvTone::text};
}

}  // namespace

PvDialogPanel::PvDialogPanel(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), title_(new PvText({}, titleStyle())), actions_(new QHBoxLayout())
{
    layout_->setContentsMargins(24, 24, 24, 20);
    layout_->setSpacing(16);
    title_->setWordWrap(true);
    title_->hide();
    layout_->addWidget(title_);
    actions_->setSpacing(8);
    actions_->addStretch(1);
    layout_->addLayout(actions_);
}

void PvDialogPanel::setTitle(const QString& title)
{
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

void PvDialogPanel::setBody(QWidget* body)
{
    // The previous body is only scheduled for deletion; the new one takes index 1, between title
    // and actions, and gets the spare height.
    if (body_) body_->deleteLater();
    body_ = body;
    if (body_) layout_->insertWidget(1, body_, 1);
}

void PvDialogPanel::setBodyText(const QString& text)
{
    auto* t = new PvText(text, {PvTypography::inter(14), 1.5, PvTone::text});
    t->setWordWrap(true);
    setBody(t);
}

void PvDialogPanel::addAction(QWidget* action) { actions_->addWidget(action); }

QSize PvDialogPanel::sizeHint() const
{
    QSize s = QWidget::sizeHint();
    s.setWidth(std::clamp(s.width(), 280, 560));
    // After the width is clamped, the height is recomputed for that width, so wrapped title or
    // body text gets the lines it needs at, say, 560 rather than at its unwrapped width.
    if (hasHeightForWidth()) s.setHeight(heightForWidth(s.width()));
    return s;
}

QSize PvDialogPanel::minimumSizeHint() const { return QSize(280, QWidget::minimumSizeHint().height()); }

void PvDialogPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pv(this).surface);
    p.drawRoundedRect(rect(), 14, 14);
}

}  // namespace pv
