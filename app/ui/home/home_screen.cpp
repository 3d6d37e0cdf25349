/*
 * Builds the home page from four cards in a grid. The first shows this device's ID, session
 * password and actions; the second controls a device by typed ID; the hosted-session card shares
 * that cell and replaces it while this device hosts a live session; the last lists up to three
 * saved devices. arrange places the cards in two columns when the width is 700 pixels or more and
 * in one column below that, and it runs again on every resize. refresh runs on each controller
 * change and from the address book's language callback. It updates the ID, the password, the
 * permission warning, which of the connect and hosted cards shows, and the contact rows.
 */
#include "app/ui/home/home_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/home/connect_sheet.h"
#include "app/ui/home/contact_row.h"
#include "app/ui/home/invitation_dialog.h"
#include "app/ui/host/hosted_session_card.h"
#include "app/ui/permissions/permissions_wizard.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_id_box.h"
#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_scroll_page.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"
#include "app/ui/widgets/pv_warning_box.h"

namespace pv {

HomeScreen::HomeScreen(AppController& controller, Clock& clock, QWidget* parent)
    : QWidget(parent), c_(controller), clock_(clock)
{
    setObjectName(QStringLiteral("homeScreen"));
    QWidget* page = addPvScrollPage(this, QStringLiteral("homePage"));
    grid_ = new QGridLayout(page);
    grid_->setContentsMargins(24, 24, 24, 24);
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(16);

    // This device.
    auto* device = new QWidget();
    auto* deviceColumn = new QVBoxLayout(device);
    deviceColumn->setContentsMargins(0, 0, 0, 0);
    deviceColumn->setSpacing(12);
    // The copy action formats the controller's own ID at the moment of the press.
    idBox_ = new PvIdBox(clock_, {}, {}, {}, [this] {
        c_.copyToClipboard(PvIds::format(c_.myId()));
    });
    idBox_->setObjectName(QStringLiteral("myIdBox"));
    deviceColumn->addWidget(idBox_);
    // Widgets created here without a parent are reparented when they are added to a layout
    // installed on a widget.
    registering_ = new PvText({}, PvTypography::bodySmall());
    deviceColumn->addWidget(registering_);
    auto* passwordRow = new QHBoxLayout();
    auto* passwordLabel = new PvText({}, PvTypography::labelMedium());
    passwordRow->addWidget(passwordLabel);
    passwordRow->addStretch(1);
    password_ = new QLabel();
    password_->setObjectName(QStringLiteral("sessionPassword"));
    password_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    password_->setFont(PvTypography::sora(20, 600));
    passwordRow->addWidget(password_);
    deviceColumn->addLayout(passwordRow);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    auto* share = new PvGhostButton({}, [this] { showInvitationDialog(this, c_); });
    share->setObjectName(QStringLiteral("shareInvitation"));
    share->setIconCode(PvIcons::qrCode);
    share->setExpand(true);
    share->setCompact(true);
    auto* renew = new PvGhostButton({}, [this] { c_.renewSessionPassword(); });
    renew->setObjectName(QStringLiteral("renewPassword"));
    renew->setIconCode(PvIcons::refresh);
    renew->setExpand(true);
    renew->setCompact(true);
    actions->addWidget(share, 1);
    actions->addWidget(renew, 1);
    deviceColumn->addLayout(actions);
    permissionsWarning_ = new PvWarningBox();
    permissionsWarning_->setOnTap([this] { showPermissionsWizard(this, c_); });
    deviceColumn->addWidget(permissionsWarning_);
    deviceCard_ = new PvCard(device);
    deviceCard_->setObjectName(QStringLiteral("deviceCard"));
    onLanguageChange(device, [this, passwordLabel, share, renew] {
        deviceCard_->setTitle(tr2(this, "Cet appareil", "This device"));
        deviceCard_->setSubtitle(tr2(this, "Communiquez cet ID à la personne qui doit vous aider.",
                                     "Share this ID with the person who will help you."));
        idBox_->setLabels(tr2(this, "Copier", "Copy"), tr2(this, "Copié", "Copied"));
        passwordLabel->setText(tr2(this, "Mot de passe de session", "Session password"));
        share->setLabel(tr2(this, "Partager l'invitation", "Share invitation"));
        renew->setLabel(tr2(this, "Renouveler", "Renew"));
        permissionsWarning_->setText(tr2(this, "Assistant de permissions", "Permissions assistant") + QStringLiteral(": ") +
                                     tr2(this, "À accorder", "To grant"));
        registering_->setText(tr2(this, "Enregistrement auprès du service…", "Registering with the service…"));
    });

    // Control a device.
    auto* connectBox = new QWidget();
    auto* connectColumn = new QVBoxLayout(connectBox);
    connectColumn->setContentsMargins(0, 0, 0, 0);
    connectColumn->setSpacing(12);
    // Submitting the field and pressing Connect both call connectTyped with no rights restriction.
    idField_ = new PvIdField([this](const QString&) { connectTyped(std::nullopt); });
    idField_->setObjectName(QStringLiteral("remoteIdField"));
    connectColumn->addWidget(idField_);
    auto* go = new PvPrimaryButton({}, [this] { connectTyped(std::nullopt); });
    go->setObjectName(QStringLiteral("connectButton"));
    go->setIconCode(PvIcons::monitor);
    go->setExpand(true);
    connectColumn->addWidget(go);
    // One under the other: side by side they would squeeze the device card's buttons.
    auto* links = new QVBoxLayout();
    links->setSpacing(0);
    // Each link passes a one-element rights list instead of nullopt, which narrows what the
    // session requests.
    auto* filesOnly = new PvTextButton({}, [this] { connectTyped(std::vector<SessionRight>{SessionRight::files}); });
    auto* viewOnly = new PvTextButton({}, [this] { connectTyped(std::vector<SessionRight>{SessionRight::clipboard}); });
    links->addWidget(filesOnly, 0, Qt::AlignLeft);
    links->addWidget(viewOnly, 0, Qt::AlignLeft);
    connectColumn->addLayout(links);
    connectColumn->addStretch(1);
    connectCard_ = new PvCard(connectBox);
    connectCard_->setObjectName(QStringLiteral("connectCard"));
    onLanguageChange(connectBox, [this, go, filesOnly, viewOnly] {
        connectCard_->setTitle(tr2(this, "Contrôler un appareil", "Control a device"));
        connectCard_->setSubtitle(
            tr2(this, "Saisissez l'ID Peraview de l'appareil distant.", "Enter the Peraview ID of the remote device."));
        go->setLabel(tr2(this, "Se connecter", "Connect"));
        idField_->setAccessibleName(tr2(this, "ID de l'appareil distant", "Remote device ID"));
        filesOnly->setLabel(tr2(this, "Transférer des fichiers seulement", "Transfer files only"));
        viewOnly->setLabel(tr2(this, "Afficher seulement", "View only"));
    });
    // The hosted card has no parent until arrange adds it to the grid.
    hostedCard_ = new HostedSessionCard(c_, clock_);

    // Address book.
    auto* contacts = new QWidget();
    contactRows_ = new QVBoxLayout(contacts);
    contactRows_->setContentsMargins(0, 0, 0, 0);
    contactRows_->setSpacing(4);
    noContacts_ = new PvText({}, PvTypography::bodySmall());
    noContacts_->setWordWrap(true);
    contactRows_->addWidget(noContacts_);
    contactsCard_ = new PvCard(contacts);
    contactsCard_->setObjectName(QStringLiteral("contactsCard"));
    onLanguageChange(contacts, [this] {
        contactsCard_->setTitle(tr2(this, "Carnet d'adresses", "Address book"));
        noContacts_->setText(tr2(this, "Aucun appareil enregistré. Ajoutez un ID pour le retrouver ici.",
                                 "No device saved yet. Add an ID to find it here."));
        // Calling refresh here re-localizes the device count subtitle and the contact rows along
        // with the fixed texts.
        refresh();
    });

    arrange();
    connect(&c_, &AppController::changed, this, &HomeScreen::refresh);
    refresh();
}

void HomeScreen::arrange()
{
    const bool wide = width() >= 700;
    // Skips the work when the cards are already placed and the width class has not changed. The
    // count check makes the first call place them whatever sideBySide_ starts as.
    if (grid_->count() > 0 && wide == sideBySide_) return;
    sideBySide_ = wide;
    // Every card is removed first, so each one ends up in exactly one cell after the switch.
    for (QWidget* w : {static_cast<QWidget*>(deviceCard_), static_cast<QWidget*>(connectCard_), hostedCard_,
                       static_cast<QWidget*>(contactsCard_)})
        grid_->removeWidget(w);
    if (wide) {
        grid_->addWidget(deviceCard_, 0, 0);
        grid_->addWidget(connectCard_, 0, 1);
        // The connect and hosted cards share one cell; refresh keeps only one of them visible.
        grid_->addWidget(hostedCard_, 0, 1);
        grid_->addWidget(contactsCard_, 1, 0, 1, 2);
        // The stretch goes to the empty row after the last card: row 2 when wide and row 3 when
        // narrow, which keeps the cards at the top. The other row's stretch is reset because the
        // grid keeps both settings across switches.
        grid_->setRowStretch(2, 1);
        grid_->setRowStretch(3, 0);
    } else {
        grid_->addWidget(deviceCard_, 0, 0, 1, 2);
        grid_->addWidget(connectCard_, 1, 0, 1, 2);
        grid_->addWidget(hostedCard_, 1, 0, 1, 2);
        grid_->addWidget(contactsCard_, 2, 0, 1, 2);
        grid_->setRowStretch(2, 0);
        grid_->setRowStretch(3, 1);
    }
    // The device card's two buttons need a little more room than the connect card's row.
    grid_->setColumnStretch(0, wide ? 5 : 1);
    // When wide, the columns share free width 5:4; for example, 900 px splits into about 500 and
    // 400. When narrow, every card spans both columns, so the 1:1 setting has no visible effect.
    grid_->setColumnStretch(1, wide ? 4 : 1);
}

void HomeScreen::resizeEvent(QResizeEvent* e)
{
    // The base handler runs first, so width() already reflects the new size when arrange reads it.
    QWidget::resizeEvent(e);
    arrange();
}

void HomeScreen::refresh()
{
    // The ID counts as confirmed only when the controller says so and it is non-empty. Until then
    // the box gets an empty ID and the registering line shows.
    const bool confirmed = c_.myIdConfirmed() && !c_.myId().empty();
    const QString id = confirmed ? QString::fromStdString(PvIds::format(c_.myId())) : QString();
    idBox_->setId(id);
    idBox_->setAccessibleName(id);
    registering_->setVisible(!confirmed);
    password_->setText(QString::fromStdString(c_.sessionPassword()));
    const PermissionStatus& perms = c_.permissions();
    // The warning appears only once permissions have been reported and screen capture or
    // accessibility is missing.
    permissionsWarning_->setVisible(perms.reported && (!perms.screenCapture || !perms.accessibility));

    // While any live hosted session exists, the connect card is hidden in favour of the hosted
    // card.
    const bool hosting = !c_.liveHostSessions().empty();
    connectCard_->setVisible(!hosting);
    hostedCard_->setVisible(hosting);
    refreshContacts();
}

void HomeScreen::refreshContacts()
{
    const std::vector<Contact> peers = c_.peerContacts();
    const auto online = std::count_if(peers.begin(), peers.end(), [](const Contact& c) { return c.online; });
    // For example, 5 peers with 2 online give "5 devices, 2 online".
    contactsCard_->setSubtitle(QString::number(peers.size()) + tr2(this, " appareils, ", " devices, ") +
                               QString::number(online) + tr2(this, " en ligne", " online"));
    // At most three rows are shown. Existing rows are reused, extras are removed from the end and
    // missing ones appended, so going from 5 peers to 2 deletes the third row and rebinds the
    // first two.
    const std::size_t shown = std::min<std::size_t>(3, peers.size());
    while (rows_.size() > shown) {
        rows_.back()->deleteLater();
        rows_.pop_back();
    }
    while (rows_.size() < shown) {
        auto* row = new ContactRow(c_, clock_);
        contactRows_->addWidget(row);
        rows_.push_back(row);
    }
    // Each setContact triggers that row's own refresh.
    for (std::size_t i = 0; i < shown; ++i) rows_[i]->setContact(peers[i]);
    // The empty-state text shows only when there are no peers, which is exactly when no rows
    // remain.
    noContacts_->setVisible(peers.empty());
}

void HomeScreen::connectTyped(std::optional<std::vector<SessionRight>> rights)
{
    // The typed text is normalized before it is validated. An invalid ID shows a snack and never
    // opens the sheet.
    const std::string id = PvIds::normalize(idField_->text().toStdString());
    if (!PvIds::isValid(id)) {
        showPvSnack(this, tr2(this, "Cet ID n'existe pas.", "This ID does not exist."));
        return;
    }
    // The task returned by the coroutine is not kept here.
    showConnectSheet(this, c_, id, std::nullopt, std::nullopt, std::move(rights));
}

}  // namespace pv
