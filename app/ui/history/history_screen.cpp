/*
 * Shows the controller's session history inside a scroll area. A header holds the title and a
 * Clear history button; below it is either an empty-state message or a card of rows separated by
 * one-pixel lines. The constructor builds the fixed parts, connects the controller's changed
 * signal to refresh, and calls refresh once. On every call, refresh toggles the empty state, but
 * it rebuilds the rows only when a hash of the record ids differs from the hash last shown. The
 * Clear button only calls the controller's clearHistory; the list changes when refresh next runs.
 */
#include "app/ui/history/history_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/history/history_row.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_empty.h"
#include "app/ui/widgets/pv_text.h"

#include <functional>

namespace pv {
namespace {

// A hash of what the list shows, so an unrelated change of the controller does not rebuild it.
std::size_t revisionOf(const std::vector<SessionRecord>& history)
{
    // The hash is seeded with the count, then folded over each id's hash with factor 31, so order
    // matters. Only ids take part, so an edit to other fields of a record under the same id does
    // not rebuild the rows.
    std::size_t h = history.size();
    for (const SessionRecord& r : history) h = h * 31 + std::hash<std::string>{}(r.id);
    return h;
}

class Separator final : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The theme's border colour is looked up on each paint, so the line follows the current
        // theme without being rebuilt.
        p.fillRect(rect(), pv(this).border);
    }
};

}  // namespace

HistoryScreen::HistoryScreen(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("historyScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Makes the scroll area and its viewport's child transparent, so the screen's background shows
    // behind the page.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    // The page is created without a parent; setWidget reparents it to the scroll area.
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    scroll->setWidget(page);

    auto* header = new QHBoxLayout();
    auto* title = new PvText({}, PvTypography::headlineSmall(), page);
    header->addWidget(title, 1);
    clear_ = new PvButton(PvButton::Variant::text, {}, [this] { c_.clearHistory(); }, page);
    clear_->setObjectName(QStringLiteral("clearHistory"));
    clear_->setIconCode(PvIcons::deleteIcon);
    header->addWidget(clear_);
    column->addLayout(header);

    empty_ = new PvEmpty({}, PvIcons::schedule, page);
    column->addWidget(empty_, 1);

    auto* listHost = new QWidget();
    list_ = new QVBoxLayout(listHost);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    card_ = new PvCard(listHost, 16, page);
    column->addWidget(card_);
    column->addStretch(1);

    onLanguageChange(this, [this, title] {
        title->setText(tr2(this, "Historique", "History"));
        clear_->setLabel(tr2(this, "Effacer l'historique", "Clear history"));
        empty_->setMessage(tr2(this, "Aucune session pour le moment.", "No session yet."));
    });
    connect(&c_, &AppController::changed, this, &HistoryScreen::refresh);
    // Called once directly, so the first state appears without waiting for a change signal.
    refresh();
}

void HistoryScreen::refresh()
{
    const std::vector<SessionRecord>& history = c_.history();
    const bool none = history.empty();
    // Visibility is updated before the revision check, so it stays right even when the rows are
    // left alone.
    clear_->setVisible(!none);
    empty_->setVisible(none);
    card_->setVisible(!none);
    const std::size_t revision = revisionOf(history);
    // shownRevision_ starts at the all-ones size_t value, so the first call rebuilds unless the
    // hash happens to equal that value.
    if (revision == shownRevision_) return;
    shownRevision_ = revision;
    // takeAt(0) is called until it returns null. Each widget is released with deleteLater, which
    // defers its destruction to the event loop, while the layout item is deleted at once.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    rows_ = 0;
    // New rows and separators are parented to the widget that owns the list layout.
    QWidget* host = list_->parentWidget();
    for (const SessionRecord& r : history) {
        // A separator goes before every row except the first, so n records give n − 1 lines. For
        // example, three records give row, line, row, line, row.
        if (rows_ > 0) list_->addWidget(new Separator(host));
        list_->addWidget(new HistoryRow(r, host));
        ++rows_;
    }
}

}  // namespace pv
