/*
 * Builds the tray's texts and menu model from a TrayState snapshot. TrayLabels::of captures the
 * fixed labels for one language, trayStatusText picks the top line, and trayMenu lays out the
 * items in a fixed order. The string keys on the items are what TrayService::onItemChosen matches.
 * Parameterised texts go through the L10n pointer held in the labels, so labels must come from
 * of() and the L10n must outlive them.
 */
#include "app/ui/tray/tray_menu.h"

#include "app/l10n/l10n.h"
#include "app/services/ids/pv_ids.h"
#include "app/ui/shell/status_text.h"

namespace pv {

TrayLabels TrayLabels::of(const L10n& l10n)
{
    TrayLabels t;
    // Kept as a pointer; trayStatusText and trayMenu dereference it without a null check.
    t.l10n = &l10n;
    t.open = l10n.pick(QStringLiteral("Ouvrir Peraview"), QStringLiteral("Open Peraview"));
    t.copyId = l10n.pick(QStringLiteral("Copier mon ID"), QStringLiteral("Copy my ID"));
    t.renew = l10n.pick(QStringLiteral("Renouveler le mot de passe"), QStringLiteral("Renew the password"));
    t.incoming = l10n.pick(QStringLiteral("Accepter les connexions entrantes"), QStringLiteral("Accept incoming connections"));
    t.endAll = l10n.pick(QStringLiteral("Terminer toutes les sessions"), QStringLiteral("End all sessions"));
    t.settings = l10n.pick(QStringLiteral("Paramètres"), QStringLiteral("Settings"));
    t.quit = l10n.pick(QStringLiteral("Quitter Peraview"), QStringLiteral("Quit Peraview"));
    return t;
}

QString trayStatusText(const TrayState& state, const TrayLabels& labels)
{
    // Priority: being controlled beats one's own connected controlling sessions, which beat the
    // signaling status.
    if (state.controlledBy) {
        QString name = QString::fromStdString(state.controlledBy->first).trimmed();
        // A blank or whitespace-only name falls back to the peer's formatted device ID.
        if (name.isEmpty()) name = QString::fromStdString(PvIds::format(state.controlledBy->second));
        return labels.l10n->trayControlledBy(name);
    }
    if (state.connectedControlling > 0) return labels.l10n->traySessions(state.connectedControlling);
    return statusText(*labels.l10n, state.settings, state.signaling);
}

std::vector<TrayMenuItem> trayMenu(const TrayState& state, const TrayLabels& labels)
{
    using Kind = TrayMenuItem::Kind;
    std::vector<TrayMenuItem> items;
    // The fourth field is true for the information rows and for copy ID while no ID is known; the
    // fifth carries the checkbox state.
    items.push_back({"status", Kind::normal, trayStatusText(state, labels), true, false});
    if (!state.myId.empty())
        items.push_back(
            {"id", Kind::normal, QStringLiteral("ID ") + QString::fromStdString(PvIds::format(state.myId)), true, false});
    if (!state.sessionPassword.empty())
        items.push_back(
            {"pw", Kind::normal, labels.l10n->trayPassword(QString::fromStdString(state.sessionPassword)), true, false});
    // Separators have an empty key, which onItemChosen matches to no action.
    items.push_back({"", Kind::separator, {}, false, false});
    items.push_back({"open", Kind::normal, labels.open, false, false});
    // Copy ID stays listed but flagged while the ID is unknown.
    items.push_back({"copy_id", Kind::normal, labels.copyId, state.myId.empty(), false});
    items.push_back({"renew", Kind::normal, labels.renew, false, false});
    // The check mirrors acceptsIncoming; choosing it toggles the setting in the service.
    items.push_back({"incoming", Kind::checkBox, labels.incoming, false, state.settings.acceptsIncoming});
    // End all appears only while at least one session is live.
    if (state.liveSessions > 0) items.push_back({"end_all", Kind::normal, labels.endAll, false, false});
    items.push_back({"", Kind::separator, {}, false, false});
    items.push_back({"settings", Kind::normal, labels.settings, false, false});
    items.push_back({"quit", Kind::normal, labels.quit, false, false});
    return items;
}

}  // namespace pv
