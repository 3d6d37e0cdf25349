/*
 * Turns the settings and the signaling state into the one-line status text and the lit flag for
 * the status dot. Each text is picked by the localiser from a French and an English form. Disabled
 * incoming access wins over any signaling state.
 */
#include "app/ui/shell/status_text.h"

#include "app/l10n/l10n.h"

namespace pv {

QString statusText(const L10n& l10n, const AppSettings& settings, SignalingStatus status)
{
    if (!settings.acceptsIncoming) return l10n.pick(QStringLiteral("Accès entrant désactivé"), QStringLiteral("Incoming access disabled"));
    switch (status) {
        case SignalingStatus::connected:
            return l10n.pick(QStringLiteral("Prêt à recevoir des connexions"), QStringLiteral("Ready to receive connections"));
        case SignalingStatus::connecting:
            return l10n.pick(QStringLiteral("Connexion à la signalisation"), QStringLiteral("Connecting to signaling"));
        case SignalingStatus::disconnected:
            break;
    }
    // Reached for disconnected, and for any status value the switch does not handle, so every
    // state gets a text.
    return l10n.pick(QStringLiteral("Hors ligne, nouvelle tentative"), QStringLiteral("Offline, retrying"));
}

bool statusLit(const AppSettings& settings, SignalingStatus status)
{
    // Lit only in the one case that shows the ready text, so the dot and the text agree.
    return settings.acceptsIncoming && status == SignalingStatus::connected;
}

}  // namespace pv
