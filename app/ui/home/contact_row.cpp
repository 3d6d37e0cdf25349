/*
 * Shows one saved device as a row and keeps it current. setContact stores a copy of the contact,
 * and refresh rewrites every visible part from that copy plus the controller's live state. refresh
 * also runs on each controller change and on each language change, so the badge and the action
 * follow sessions starting and ending without a new setContact. Each refresh rebinds the action
 * button to resume, to open the connect sheet, or to nothing.
 */
#include "app/ui/home/contact_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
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

ContactRow::ContactRow(AppController& controller, Clock& clock, QWidget* parent)
    : QWidget(parent), c_(controller), clock_(clock)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    avatar_ = new PvAvatar({}, 40, this);
    row->addWidget(avatar_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    dot_ = new PvOnlineDot(false, 10, this);
    top->addWidget(dot_);
    name_ = new PvText({}, PvTypography::labelLarge(), this);
    name_->setElide(true);
    top->addWidget(name_, 1);
    badge_ = new PvBadge({}, PvBadgeTone::blue, this);
    top->addWidget(badge_);
    texts->addLayout(top);
    details_ = new PvText({}, PvTypography::bodySmall(), this);
    details_->setElide(true);
    texts->addWidget(details_);
    row->addLayout(texts, 1);
    action_ = new PvTextButton({}, {}, this);
    row->addWidget(action_);
    connect(&c_, &AppController::changed, this, &ContactRow::refresh);
    onLanguageChange(this, [this] { refresh(); });
}

void ContactRow::setContact(const Contact& contact)
{
    contact_ = contact;
    refresh();
}

void ContactRow::refresh()
{
    const L10n& l10n = L10n::of(this);
    avatar_->setInitials(QString::fromStdString(contact_.initials()));
    dot_->setOnline(contact_.online);
    name_->setText(QString::fromStdString(contact_.name));
    // Looks up a running session by the stored contact's ID; it decides both the badge and the
    // action below.
    SessionEngine* running = c_.sessionTo(contact_.pvId);
    badge_->setLabel(tr2(this, "Contrôle en cours", "Session in progress"));
    badge_->setVisible(running != nullptr);
    QString details = QString::fromStdString(PvIds::format(contact_.pvId));
    // The details read: formatted ID, then platform, then the date or "offline", joined by comma
    // and space. The platform part is left out when it is absent or empty.
    if (contact_.platform && !contact_.platform->empty()) details += QStringLiteral(", ") + QString::fromStdString(*contact_.platform);
    details += QStringLiteral(", ");
    // Online contacts show lastConnected relative to the controller's current time; offline ones
    // show the word "offline" instead.
    details += contact_.online ? relativeDate(l10n, contact_.lastConnected, c_.now()) : tr2(this, "hors ligne", "offline");
    details_->setText(details);

    if (running) {
        action_->setLabel(tr2(this, "Reprendre", "Resume"));
        // The guard makes a press do nothing once the engine has been destroyed.
        QPointer<SessionEngine> guard(running);
        action_->setOnPressed([this, guard] {
            if (auto* shell = AppShell::of(this); shell && guard) shell->openSession(guard);
        });
        return;
    }
    action_->setLabel(contact_.online ? tr2(this, "Se connecter", "Connect") : tr2(this, "Hors ligne", "Offline"));
    // Connect is wired only when the contact is online and this device hosts no live session.
    // Otherwise the button keeps its label (Connect or Offline) but pressing it does nothing.
    if (contact_.online && c_.liveHostSessions().empty()) {
        // The captured this means contact_ is read when the button is pressed, so the sheet uses
        // the latest contact.
        action_->setOnPressed([this] { showConnectSheet(this, c_, contact_.pvId, contact_); });
    } else {
        action_->setOnPressed({});
    }
}

}  // namespace pv
