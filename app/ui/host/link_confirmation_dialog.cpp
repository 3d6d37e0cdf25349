/*
 * Asks the host user whether a session's controller may link this device to its account, and
 * passes the answer to the controller by request id. Each button answers and then closes the
 * route. When no route can be opened, the request is refused at once. While the panel is open, a
 * connection to the controller's changed signal closes it when the id leaves linkConfirmations.
 * The function completes once the route finishes.
 */
#include "app/ui/host/link_confirmation_dialog.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_modal_route.h"

#include <algorithm>

namespace pv {

QCoro::Task<bool> showLinkConfirmationDialog(QWidget* context, AppController& controller,
                                             AppController::LinkConfirmation request)
{
    auto* panel = new PvDialogPanel();
    panel->setObjectName(QStringLiteral("linkConfirmationDialog"));
    // Falls back to the formatted peer ID when the request carries no name.
    const QString who = request.peerName.empty() ? QString::fromStdString(PvIds::format(request.peerId))
                                                 : QString::fromStdString(request.peerName);
    panel->setTitle(tr2(context, "Lier cet appareil à un compte ?", "Link this device to an account?"));
    panel->setBodyText(
        tr2(context,
            who + QStringLiteral(" demande à ajouter cet appareil à son compte Peraview. Cet appareil acceptera ensuite "
                                 "les connexions de ce compte sans mot de passe."),
            who + QStringLiteral(" asks to add this device to their Peraview account. This device will then accept "
                                 "that account's connections without a password.")));
    // The buttons capture a QPointer, so after the controller is destroyed they skip the answer
    // but still close the panel.
    QPointer<AppController> c(&controller);
    const std::uint64_t id = request.id;
    auto* refuse = new PvGhostButton(tr2(context, "Refuser", "Refuse"), [panel, c, id] {
        if (c) c->answerLinkConfirmation(id, false);
        closePvRoute(panel);
    });
    refuse->setObjectName(QStringLiteral("refuseLink"));
    auto* allow = new PvDangerButton(tr2(context, "Lier à ce compte", "Link to this account"), [panel, c, id] {
        if (c) c->answerLinkConfirmation(id, true);
        closePvRoute(panel);
    });
    allow->setObjectName(QStringLiteral("allowLink"));
    panel->addAction(refuse);
    panel->addAction(allow);

    PvModalRoute* route = openPvDialog(context, panel, false);
    if (!route) {
        delete panel;
        // Refuses at once so the controller is not left waiting on a dialog that never appeared.
        controller.answerLinkConfirmation(id, false);
        co_return false;
    }
    // The controller's own wait may end first: the dialog goes with the request.
    QPointer<PvModalRoute> guard(route);
    // The route is the connection's context, so the connection also ends with the route. It only
    // closes the route and gives no answer, since the request has already left the controller's
    // list.
    auto conn = QObject::connect(&controller, &AppController::changed, route, [guard, c, id] {
        if (!guard || !c) return;
        const auto& pending = c->linkConfirmations();
        if (std::none_of(pending.begin(), pending.end(), [id](const auto& r) { return r.id == id; })) guard->close();
    });
    co_await qCoro(route, &PvModalRoute::finished);
    // Drops the connection once the route has finished, so later controller changes no longer
    // reach this lambda.
    QObject::disconnect(conn);
    co_return true;
}

}  // namespace pv
