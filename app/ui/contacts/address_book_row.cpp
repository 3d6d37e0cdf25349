/*
 * Builds one address-book row once in the constructor and rewrites all of its content in refresh,
 * which runs on each setContact, each controller change and each language change. The edit button
 * hands the current contact to the caller's callback. The action button's press handler is
 * replaced on every refresh, depending on whether a session to the contact is running and whether
 * the contact is online.
 */
#include "app/ui/contacts/address_book_row.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/home/connect_sheet.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_online_dot.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"

namespace pv {

AddressBookRow::AddressBookRow(AppController& controller, std::function<void(const Contact&)> onEdit, QWidget* parent)
    : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("addressBookRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    avatar_ = new PvAvatar({}, 40, this);
    row->addWidget(avatar_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    dot_ = new PvOnlineDot(false, 10, this);
    top->addWidget(dot_);
    name_ = new PvText({}, PvTypography::labelLarge(), this);
    name_->setElide(true);
    top->addWidget(name_, 1);
    trusted_ = new PvBadge({}, PvBadgeTone::ok, this);
    session_ = new PvBadge({}, PvBadgeTone::blue, this);
    top->addWidget(trusted_);
    top->addWidget(session_);
    texts->addLayout(top);
    details_ = new PvText({}, PvTypography::bodySmall(), this);
    details_->setElide(true);
    texts->addWidget(details_);
    tagsBox_ = new QWidget(this);
    tags_ = new QHBoxLayout(tagsBox_);
    tags_->setContentsMargins(0, 2, 0, 0);
    tags_->setSpacing(6);
    texts->addWidget(tagsBox_);
    row->addLayout(texts, 1);
    // The callback is moved into the lambda and reads contact_ at press time, so it gets the
    // contact last passed to setContact, not the one present at construction.
    edit_ = new PvTextButton({}, [this, onEdit = std::move(onEdit)] {
        if (onEdit) onEdit(contact_);
    }, this);
    edit_->setObjectName(QStringLiteral("editContact"));
    edit_->setIconCode(PvIcons::edit);
    edit_->setCompact(true);
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    action_ = new PvTextButton({}, {}, this);
    action_->setObjectName(QStringLiteral("contactAction"));
    row->addWidget(action_, 0, Qt::AlignVCenter);
    // The session badge and the action are read from the controller rather than from the contact,
    // so they are refreshed on each controller change.
    connect(&c_, &AppController::changed, this, &AddressBookRow::refresh);
    onLanguageChange(this, [this] { refresh(); });
}

void AddressBookRow::setContact(const Contact& contact)
{
    contact_ = contact;
    refresh();
}

QString AddressBookRow::detailsText() const { return details_->text(); }

QStringList AddressBookRow::badgeLabels() const
{
    QStringList labels;
    // isVisibleTo(this) checks the badge's own shown or hidden state relative to the row, so the
    // labels are reported even while the row itself is not on screen.
    if (trusted_->isVisibleTo(this)) labels << trusted_->label();
    if (session_->isVisibleTo(this)) labels << session_->label();
    return labels;
}

void AddressBookRow::refresh()
{
    const L10n& l10n = L10n::of(this);
    avatar_->setInitials(QString::fromStdString(contact_.initials()));
    dot_->setOnline(contact_.online);
    name_->setText(QString::fromStdString(contact_.name));
    // A non-null engine means a session to this ID is running; it decides both the session badge
    // and the Resume action below.
    SessionEngine* running = c_.sessionTo(contact_.pvId);
    trusted_->setLabel(tr2(this, "Confiance", "Trusted"));
    trusted_->setVisible(contact_.trusted);
    session_->setLabel(tr2(this, "Contrôle en cours", "Session in progress"));
    session_->setVisible(running != nullptr);
    // A falsy lastConnected shows "never" instead of a date relative to the controller's clock.
    const QString last = contact_.lastConnected ? relativeDate(l10n, contact_.lastConnected, c_.now())
                                                : tr2(this, "jamais", "never");
    details_->setText(QString::fromStdString(PvIds::format(contact_.pvId)) + QStringLiteral(", ") +
                      (contact_.online ? tr2(this, "en ligne", "online") : tr2(this, "hors ligne", "offline")) +
                      QStringLiteral(", ") + tr2(this, "Dernière connexion ", "Last connection ") + last);

    // Each refresh rebuilds the tag badges from scratch. The layout items, including the stretch
    // added by the previous refresh, are deleted here, while their widgets are left to
    // deleteLater.
    while (QLayoutItem* item = tags_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // gone from the picture now, deleted once the event loop runs
            w->deleteLater();
        }
        delete item;
    }
    for (const std::string& tag : contact_.tags)
        tags_->addWidget(new PvBadge(QString::fromStdString(tag), PvBadgeTone::grey, tagsBox_));
    tags_->addStretch(1);
    tagsBox_->setVisible(!contact_.tags.empty());
    edit_->setToolTip(tr2(this, "Modifier l'appareil", "Edit device"));
    edit_->setAccessibleName(edit_->toolTip());

    if (running) {
        action_->setLabel(tr2(this, "Reprendre", "Resume"));
        action_->setEnabled(true);
        // The QPointer covers the engine being destroyed between this refresh and a press; a stale
        // pointer makes the press do nothing.
        QPointer<SessionEngine> guard(running);
        action_->setOnPressed([this, guard] {
            if (auto* shell = AppShell::of(this); shell && guard) shell->openSession(guard);
        });
        // Returning here skips the connect and offline branch, so a running session takes
        // precedence over presence.
        return;
    }
    action_->setLabel(contact_.online ? tr2(this, "Se connecter", "Connect") : tr2(this, "Hors ligne", "Offline"));
    action_->setEnabled(contact_.online);
    if (contact_.online)
        action_->setOnPressed([this] { showConnectSheet(this, c_, contact_.pvId, contact_); });
    else
        action_->setOnPressed({});
}

}  // namespace pv
