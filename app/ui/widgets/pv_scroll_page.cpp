/*
 * Builds the standard scrollable screen. A zero-margin vertical layout holds one frameless,
 * resizable scroll area, and the returned page is its widget. Neither the viewport nor the page
 * fills a background.
 */
#include "app/ui/widgets/pv_scroll_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace pv {

QWidget* addPvScrollPage(QWidget* screen, const QString& pageName)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport stays transparent so the background painted behind the screen shows through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* page = new QWidget();
    page->setObjectName(pageName);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // setWidget() turned it on
    return page;
}

}  // namespace pv
