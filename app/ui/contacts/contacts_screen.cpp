/*
 * Shows the address book: a header with a count summary and an add button, a search field, and a
 * card of rows or an empty-state message. refresh rebuilds the list whenever the query, the
 * language or the controller changes. It reuses AddressBookRow widgets by position and recreates
 * the separators between them. Add opens showContactEditDialog with no contact, and each row's
 * edit opens it with that row's contact.
 */
#include "app/ui/contacts/contacts_screen.h"

#include <QHBoxLayout>
#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/contacts/address_book_row.h"
#include "app/ui/contacts/contact_edit_dialog.h"
#include "app/ui/contacts/contact_filter.h"
#include "app/ui/settings/setting_divider.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_empty.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_scroll_page.h"
#include "app/ui/widgets/pv_text.h"

#include <algorithm>

namespace pv {

ContactsScreen::ContactsScreen(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("contactsScreen"));
    QWidget* page = addPvScrollPage(this, QStringLiteral("contactsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    title_ = new PvText({}, PvTypography::headlineSmall());
    summary_ = new PvText({}, PvTypography::bodySmall());
    summary_->setObjectName(QStringLiteral("contactsSummary"));
    titles->addWidget(title_);
    titles->addWidget(summary_);
    header->addLayout(titles, 1);
    add_ = new PvPrimaryButton({}, [this] { showContactEditDialog(this, c_, std::nullopt); });
    add_->setObjectName(QStringLiteral("addContact"));
    add_->setIconCode(PvIcons::add);
    header->addWidget(add_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    search_ = new QLineEdit();
    search_->setObjectName(QStringLiteral("contactsSearch"));
    search_->setClearButtonEnabled(true);
    // The search icon starts empty and is painted in refresh, so it follows the current theme.
    magnifier_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.toStdString();
        refresh();
    });
    column->addWidget(search_);

    auto* listBody = new QWidget();
    list_ = new QVBoxLayout(listBody);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    listCard_ = new PvCard(listBody, 8);
    listCard_->setObjectName(QStringLiteral("contactsList"));
    column->addWidget(listCard_);
    empty_ = new PvEmpty({}, PvIcons::importContacts);
    empty_->setObjectName(QStringLiteral("contactsEmpty"));
    column->addWidget(empty_);
    column->addStretch(1);

    // The language callback ends with refresh, so the summary and the rows are retranslated
    // together with the titles.
    onLanguageChange(this, [this] {
        title_->setText(tr2(this, "Carnet d'adresses", "Address book"));
        add_->setLabel(tr2(this, "Ajouter un appareil", "Add a device"));
        search_->setPlaceholderText(tr2(this, "Rechercher", "Search"));
        search_->setAccessibleName(search_->placeholderText());
        empty_->setMessage(tr2(this, "Aucun appareil enregistré. Ajoutez un ID pour le retrouver ici.",
                               "No device saved yet. Add an ID to find it here."));
        refresh();
    });
    connect(&c_, &AppController::changed, this, &ContactsScreen::refresh);
}

bool ContactsScreen::showsEmptyState() const { return empty_->isVisibleTo(this); }

void ContactsScreen::refresh()
{
    // Drawn in the current theme's muted colour.
    QPixmap glass(18 * 2, 18 * 2);
    // The pixmap is 36 pixels square at device pixel ratio 2, so it covers 18 by 18 logical pixels
    // at double resolution.
    glass.setDevicePixelRatio(2);
    glass.fill(Qt::transparent);
    QPainter p(&glass);
    PvIcons::paint(p, QRectF(0, 0, 18, 18), PvIcons::search, 18, pv(this).textMuted);
    p.end();
    magnifier_->setIcon(QIcon(glass));

    const std::vector<Contact> peers = c_.peerContacts();
    // Both counts come from all peer contacts, not from the filtered list, so the summary stays
    // the same while searching.
    const auto online = std::count_if(peers.begin(), peers.end(), [](const Contact& c) { return c.online; });
    summary_->setText(QString::number(peers.size()) + tr2(this, " appareils, ", " devices, ") + QString::number(online) +
                      tr2(this, " en ligne", " online"));

    const std::vector<Contact> listed = filterContacts(peers, query_);
    // Surplus rows are removed from the back. The remaining rows are kept and given new contacts
    // below, so the first n rows survive a refresh.
    while (rows_.size() > listed.size()) {
        rows_.back()->hide();
        rows_.back()->deleteLater();
        rows_.pop_back();
    }
    // Separators are always recreated, because their number follows the length of the list.
    for (QWidget* s : separators_) {
        s->hide();
        s->deleteLater();
    }
    separators_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    // New rows are created only for the shortfall. Their edit callback captures this screen and
    // receives the row's current contact.
    while (rows_.size() < listed.size())
        rows_.push_back(new AddressBookRow(c_, [this](const Contact& c) { showContactEditDialog(this, c_, c); }));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // A divider goes before every row except the first, so n rows get n-1 dividers; for
        // example, 3 listed contacts give 2.
        if (i > 0) {
            auto* line = new SettingDivider();
            line->setFixedHeight(1);
            separators_.push_back(line);
            list_->addWidget(line);
        }
        rows_[i]->setContact(listed[i]);
        list_->addWidget(rows_[i]);
    }
    // When nothing is listed, whether because there are no contacts or because the search matches
    // none, the card hides and the empty message shows.
    listCard_->setVisible(!listed.empty());
    empty_->setVisible(listed.empty());
}

}  // namespace pv
