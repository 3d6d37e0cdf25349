/*
 * A notice widget: a word-wrapped PvText sits in a padded horizontal layout over a rounded panel
 * that the widget paints itself. setOnTap makes a left-button release inside the box run a
 * callback, and switches the cursor to match.
 */
#include "app/ui/widgets/pv_warning_box.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_panel_painter.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

PvWarningBox::PvWarningBox(const QString& text, QWidget* parent)
    : QWidget(parent), text_(new PvText(text, {PvTypography::inter(12), 1.45, PvTone::text}))
{
    // The fixed colour is set after construction, so it replaces whatever the text tone gave.
    text_->setColor(QColor(0x8A, 0x5A, 0x0A));
    text_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 9, 10, 9);
    layout->addWidget(text_);
    // The fixed vertical policy keeps the box at its wrapped text height instead of stretching.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PvWarningBox::setText(const QString& text) { text_->setText(text); }

QString PvWarningBox::text() const { return text_->text(); }

void PvWarningBox::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    // Passing an empty function turns tapping off and brings back the arrow cursor.
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PvWarningBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPvPanel(p, rect(), 8, QColor(0xFF, 0xF4, 0xE5), QColor(0xF7, 0xD9, 0xA8));
}

void PvWarningBox::mouseReleaseEvent(QMouseEvent* e)
{
    // Requiring the release inside rect() lets a press that is dragged off the box cancel the tap.
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    QWidget::mouseReleaseEvent(e);
}

}  // namespace pv
