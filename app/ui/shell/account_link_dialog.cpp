/*
 * Shows a modal confirmation panel that names the formatted device id and says it will join the
 * signed-in account, and resolves to true only when the confirm button closed the route with true.
 * The panel is built lazily by a builder passed to showPvDialog, and the coroutine waits for the
 * value the route is closed with.
 */
#include "app/ui/shell/account_link_dialog.h"

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_primary_button.h"

namespace pv {

QCoro::Task<bool> confirmAccountLink(QWidget* context, std::string pvId)
{
    // Formatted once, outside the builder, so the builder only captures the finished display
    // string.
    const QString id = QString::fromStdString(PvIds::format(pvId));
    // Captures context and id by value because the builder runs inside showPvDialog, after this
    // frame has handed it over.
    PvRouteBuilder builder = [context, id]() -> QWidget* {
        auto* panel = new PvDialogPanel();
        panel->setObjectName(QStringLiteral("accountLinkDialog"));
        panel->setFixedWidth(420);
        panel->setTitle(tr2(context, "Lier cet appareil à votre compte ?", "Link this device to your account?"));
        panel->setBodyText(
            tr2(context,
                "Ce lien demande de lier l'appareil %1 à votre compte. Il rejoindra ce compte et pourra accepter les "
                "connexions de ce compte sans mot de passe.",
                "This link asks to link the device %1 to your account. It will join this account and be able to "
                "accept this account's connections without a password.")
                .arg(id));
        // Each button closes the route with a bool: Cancel with false, confirm with true.
        auto* no = new PvGhostButton(tr2(context, "Annuler", "Cancel"), [panel] { closePvRoute(panel, false); });
        no->setObjectName(QStringLiteral("accountLinkCancel"));
        auto* yes = new PvPrimaryButton(tr2(context, "Lier et continuer", "Link and continue"),
                                        [panel] { closePvRoute(panel, true); });
        yes->setObjectName(QStringLiteral("accountLinkConfirm"));
        panel->addAction(no);
        panel->addAction(yes);
        return panel;
    };
    QCoro::Task<QVariant> shown = showPvDialog(context, std::move(builder));
    const QVariant answer = co_await std::move(shown);
    // Any other answer, such as an empty QVariant from a route closed without a value, counts as
    // no.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

}  // namespace pv
