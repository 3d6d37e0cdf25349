#include "app/ui/widgets/pv_sheet_frame.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/widgets/pv_panel_painter.h"

namespace pv {
namespace {

constexpr qreal kRadius = 16;

}  // namespace

PvSheetFrame::PvSheetFrame(QWidget* content, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), content_(content)
{
    auto* layout = new QVBoxLayout(this);
    // The content is transparent and kept off the rounded corners, which is what clipping it gives.
    layout->setContentsMargins(1, 6, 1, 6);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    content_->installEventFilter(this);
}

bool PvSheetFrame::eventFilter(QObject* watched, QEvent* e)
{
    // The scroll area hides the content's size from the layouts above: pass its changes on.
    if (watched == content_ && e->type() == QEvent::LayoutRequest) updateGeometry();
    return false;
}

int PvSheetFrame::heightForWidth(int width) const
{
    const int inner = width - 2;
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    // The scroll area also compares the content's minimum height with its viewport.
    h = std::max(h, content_->minimumSizeHint().height());
    return h + 12;
}

QSize PvSheetFrame::sizeHint() const { return QSize(420, heightForWidth(420)); }

void PvSheetFrame::paintEvent(QPaintEvent*)
{ paintPvSurfacePanel(this, kRadius); }

}  // namespace pv
