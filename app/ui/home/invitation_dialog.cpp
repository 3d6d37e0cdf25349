/*
 * Builds the text that invites someone to this device and shows it in a dialog with a QR code of
 * the device's deep link. showInvitationDialog computes the link and the message once, then hands
 * showPvDialog a builder that creates the panel when the dialog is shown. Both buttons run one
 * shared action that copies the message through the controller and closes the route. The coroutine
 * finishes when the dialog's task completes.
 */
#include "app/ui/home/invitation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/deeplinks/deep_links.h"
#include "app/services/ids/pv_ids.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_qr_code.h"

namespace pv {

// Only two wordings exist: French when the L10n says French, English for every other language. The
// English result reads "Connect to my device with Peraview: <link> (ID <formattedId>, password
// <password>)".
QString invitationMessage(const L10n& l10n, const QString& link, const QString& formattedId, const QString& password)
{
    if (l10n.isFrench())
        return QStringLiteral("Connectez-vous à mon appareil avec Peraview : ") + link + QStringLiteral(" (ID ") +
               formattedId + QStringLiteral(", mot de passe ") + password + QStringLiteral(")");
    return QStringLiteral("Connect to my device with Peraview: ") + link + QStringLiteral(" (ID ") + formattedId +
           QStringLiteral(", password ") + password + QStringLiteral(")");
}

QCoro::Task<> showInvitationDialog(QWidget* context, AppController& controller)
{
    // The link and the message are computed before the dialog opens and captured by value, so a
    // password renewed while the dialog is open does not change the text shown or copied.
    const QString link = DeepLinks::build(controller.myId());
    const QString message =
        invitationMessage(L10n::of(context), link, QString::fromStdString(PvIds::format(controller.myId())),
                          QString::fromStdString(controller.sessionPassword()));
    // A QPointer, not the reference, goes into the lambdas, so Copy and Share skip the clipboard
    // step if the controller is gone by the time a button is pressed.
    QPointer<AppController> c(&controller);
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    PvRouteBuilder builder = [=]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("invitationDialog"));
        panel->setTitle(tr2(context, "Partager l'invitation", "Share invitation"));
        auto* body = new QWidget(panel);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(new PvQrCode(link, 180, body), 0, Qt::AlignHCenter);
        auto* text = new QLabel(message, body);
        text->setObjectName(QStringLiteral("invitationText"));
        text->setWordWrap(true);
        // The text is selectable, so the user can also copy part of it by hand.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(PvTypography::inter(13));
        column->addWidget(text);
        panel->setBody(body);
        // Closing still happens when the controller is gone; only the copy is skipped.
        auto copyAndClose = [panel, message, c] {
            if (c) c->copyToClipboard(message.toStdString());
            closePvRoute(panel);
        };
        auto* copy = new PvGhostButton(tr2(context, "Copier", "Copy"), copyAndClose);
        copy->setObjectName(QStringLiteral("invitationCopy"));
        auto* share = new PvPrimaryButton(tr2(context, "Partager l'invitation", "Share invitation"), copyAndClose);
        share->setObjectName(QStringLiteral("invitationShare"));
        panel->addAction(copy);
        panel->addAction(share);
        return panel;
    };
    // The builder is moved into showPvDialog, and the QVariant the dialog yields is ignored.
    QCoro::Task<QVariant> shown = showPvDialog(context, std::move(builder));
    co_await std::move(shown);
}

}  // namespace pv
