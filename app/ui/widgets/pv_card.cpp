/*
 * Builds the card as a vertical layout whose index 0 is the header widget and whose last item is a
 * stretch. The header stacks the title over the subtitle, and any action is appended to the right
 * of them. The content is always inserted at index 1, between header and stretch. refreshHeader()
 * runs after every change to title, subtitle or action, because the visibility of header and
 * subtitle follows their texts. The panel itself is painted by the shared surface painter.
 */
#include "app/ui/widgets/pv_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/widgets/pv_panel_painter.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

constexpr qreal kRadius = 12;

}  // namespace

PvCard::PvCard(QWidget* content, int padding, QWidget* parent)
    : QWidget(parent),
      layout_(new QVBoxLayout(this)),
      header_(new QWidget(this)),
      headerRow_(new QHBoxLayout(header_)),
      title_(new PvText({}, PvTypography::titleMedium())),
      subtitle_(new PvText({}, PvTypography::bodySmall()))
{
    setAttribute(Qt::WA_StyledBackground, false);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(12);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    headerRow_->addLayout(texts, 1);
    layout_->addWidget(header_);
    layout_->addStretch(0);  // keeps the content at the top of a taller card unless it expands
    refreshHeader();
    if (content) setContent(content);
}

void PvCard::setContent(QWidget* content)
{
    // Replacing the content removes the old widget from the layout and only schedules its
    // deletion, so a caller still holding it must not reuse it.
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    // Index 1 puts the content after the header and before the trailing stretch; a setExpand()
    // made before any content was set still takes effect here through expand_.
    if (content_) layout_->insertWidget(1, content_, expand_ ? 1 : 0);
}

void PvCard::setTitle(const QString& title)
{
    title_->setText(title);
    refreshHeader();
}

void PvCard::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    refreshHeader();
}

void PvCard::setAction(PvGhostButton* action)
{
    // The previous action is only scheduled for deletion; the new one is appended to the header
    // row after the title texts.
    if (action_) action_->deleteLater();
    action_ = action;
    if (action_) headerRow_->addWidget(action_, 0, Qt::AlignVCenter);
    refreshHeader();
}

void PvCard::setExpand(bool expand)
{
    expand_ = expand;
    if (content_) layout_->setStretchFactor(content_, expand ? 1 : 0);
}

void PvCard::setPadding(int padding) { layout_->setContentsMargins(padding, padding, padding, padding); }

void PvCard::refreshHeader()
{
    // The whole header, action included, hides while the title is empty, even when a subtitle or
    // action has been set.
    header_->setVisible(!title_->text().isEmpty());
    subtitle_->setVisible(!subtitle_->text().isEmpty());
}

void PvCard::paintEvent(QPaintEvent*)
{ paintPvSurfacePanel(this, kRadius); }

}  // namespace pv
