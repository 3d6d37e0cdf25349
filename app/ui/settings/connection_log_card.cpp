/*
 * Shows the newest entries of the stored connection log in a card: time, an event badge, and the
 * remote ID with its detail. Loading runs as a coroutine on each showEvent and, while visible, on
 * each controller change; once loading ends, rebuild replaces every row widget from entries_. The
 * language callback resets the title and empty text and rebuilds. At most shownEntries rows are
 * kept.
 */
#include "app/ui/settings/connection_log_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/store/local_store.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_text.h"

#include <algorithm>

namespace pv {

ConnectionLogCard::ConnectionLogCard(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    empty_ = new PvText({}, PvTypography::bodySmall(), body);
    column->addWidget(empty_);
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(220);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget();
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    scroll->setWidget(list_);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll);
    card_ = new PvCard(body);
    card_->setObjectName(QStringLiteral("connectionLogCard"));
    outer->addWidget(card_);
    onLanguageChange(this, [this] {
        card_->setTitle(tr2(this, "Journal des connexions", "Connection log"));
        empty_->setText(tr2(this, "Aucune entrée.", "No entry."));
        rebuild();
    });
    // Hidden cards skip the load; showEvent reloads them when they appear.
    connect(&c_, &AppController::changed, this, [this] {
        if (isVisible()) reload();
    });
    // Before any load entries_ is empty, so only the empty text shows.
    rebuild();
}

void ConnectionLogCard::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    reload();
}

QCoro::Task<> ConnectionLogCard::reload()
{
    // One load at a time; changes during a load ask for one more.
    if (loading_) {
        // The running load sees again_ and loops once more after its current await.
        again_ = true;
        co_return;
    }
    // The QPointer detects the card being deleted while the load is awaited; the coroutine then
    // returns without touching members.
    QPointer<ConnectionLogCard> self(this);
    loading_ = true;
    do {
        again_ = false;
        std::vector<ConnectionLogEntry> all = co_await c_.store().loadConnectionLog();
        if (!self) co_return;
        // The log is kept oldest first.
        std::reverse(all.begin(), all.end());
        // After the reversal the first shownEntries items are the newest.
        if (all.size() > static_cast<std::size_t>(shownEntries)) all.resize(shownEntries);
        entries_ = std::move(all);
    } while (again_);
    loading_ = false;
    // Rows are rebuilt once, after the last pass, not on every pass.
    rebuild();
}

QString ConnectionLogCard::rowTextForTests(int index) const
{
    // at() throws std::out_of_range for an index beyond entries_.
    const ConnectionLogEntry& e = entries_.at(static_cast<std::size_t>(index));
    return QString::fromStdString(e.event + " " + PvIds::format(e.remote) + " " + e.detail);
}

void ConnectionLogCard::rebuild()
{
    // takeAt(0) until null empties the layout, including the stretch added by the previous
    // rebuild.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the picture now, deleted once the event loop runs
            w->deleteLater();
        }
        delete item;
    }
    empty_->setVisible(entries_.empty());
    // setWidget places list_ in the scroll area's viewport, so two parents up is the scroll area,
    // hidden when there are no entries.
    list_->parentWidget()->parentWidget()->setVisible(!entries_.empty());
    const L10n& l10n = L10n::of(this);
    for (const ConnectionLogEntry& e : entries_) {
        auto* row = new QWidget(list_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* time = new PvText(shortDateTime(l10n, e.at), PvTypography::bodySmall(), row);
        line->addWidget(time);
        // Only "refused" and "failed" get a warning badge; every other event is grey.
        const bool bad = e.event == "refused" || e.event == "failed";
        line->addWidget(new PvBadge(QString::fromStdString(e.event), bad ? PvBadgeTone::warn : PvBadgeTone::grey, row));
        auto* what = new PvText(QString::fromStdString(PvIds::format(e.remote) + " " + e.detail),
                                PvTypography::bodySmall(), row);
        what->setElide(true);
        line->addWidget(what, 1);
        rows_->addWidget(row);
    }
    // The stretch keeps the rows packed at the top of the scroll area.
    rows_->addStretch(1);
}

}  // namespace pv
