/*
 * Builds the session screen's strings: the end-of-session message for a reason code, the peer's
 * label, the quality mode's name and the duration line. Each function keeps no state and chooses
 * between a French and an English text through the L10n it is given. Peer IDs are passed through
 * PvIds::format before they are shown.
 */
#include "app/ui/session/session_texts.h"

#include "app/l10n/l10n.h"
#include "app/services/ids/pv_ids.h"

#include <map>

namespace pv::session_texts {

QString endMessage(const L10n& l10n, const std::string& reason, std::int64_t retryAfter)
{
    // Only "rate_limited" carries a number, so it is handled before the table. retryAfter is
    // printed as it is, so 30 gives "… try again in 30 s.".
    if (reason == "rate_limited")
        return l10n.pick(QStringLiteral("Trop de tentatives, réessayez dans "), QStringLiteral("Too many attempts, try again in ")) +
               QString::number(retryAfter) + QStringLiteral(" s.");
    // The table is built once, on the first call. Each entry pairs the French text with the
    // English one as UTF-8 C strings, and they become QString only when picked.
    static const std::map<std::string, std::pair<const char*, const char*>> texts = {
        {"host_offline", {"L'appareil distant est hors ligne.", "The remote device is offline."}},
        {"signaling_offline",
         {"Impossible de joindre le serveur Peraview. Vérifiez la connexion Internet de cet appareil, puis réessayez.",
          "Cannot reach the Peraview server. Check this device's Internet connection and try again."}},
        {"unknown_host", {"Cet ID n'existe pas.", "This ID does not exist."}},
        {"bad_password", {"Mot de passe incorrect.", "Incorrect password."}},
        {"declined", {"La demande a été refusée.", "The request was refused."}},
        {"timeout", {"Pas de réponse de l'appareil distant.", "No answer from the remote device."}},
        {"busy", {"L'appareil distant est occupé.", "The remote device is busy."}},
        {"blocked", {"Vous n'êtes pas autorisé à vous connecter à cet appareil.", "You are not allowed to connect to this device."}},
        {"incoming_disabled", {"L'appareil distant n'accepte pas les connexions.", "The remote device does not accept connections."}},
        {"ended_by_host", {"Session terminée par l'hôte", "Session ended by the host"}},
        {"ended_by_client", {"Session terminée", "Session ended"}},
        {"network", {"Connexion perdue", "Connection lost"}},
    };
    const auto it = texts.find(reason);
    // Any reason not in the table, an empty one included, gets the generic message rather than the
    // raw code.
    if (it == texts.end()) return l10n.pick(QStringLiteral("Une erreur est survenue."), QStringLiteral("Something went wrong."));
    // fromUtf8 keeps the accented characters of the French texts.
    return l10n.pick(QString::fromUtf8(it->second.first), QString::fromUtf8(it->second.second));
}

QString peerLabel(const RemotePeer& peer)
{
    const QString id = QString::fromStdString(PvIds::format(peer.pvId));
    // With no name, the formatted ID stands alone; otherwise it follows the name in parentheses.
    if (peer.name.empty()) return id;
    return QString::fromStdString(peer.name) + QStringLiteral(" (") + id + QLatin1Char(')');
}

QString qualityLabel(const L10n& l10n, QualityMode mode)
{
    switch (mode) {
        case QualityMode::fluid:
            return l10n.pick(QStringLiteral("Fluidité"), QStringLiteral("Smooth"));
        case QualityMode::balanced:
            return l10n.pick(QStringLiteral("Équilibré"), QStringLiteral("Balanced"));
        case QualityMode::quality:
            return l10n.pick(QStringLiteral("Qualité"), QStringLiteral("Quality"));
    }
    // Reached only for a value outside the three listed enumerators, and gives an empty string.
    return {};
}

QString durationLine(const L10n& l10n, const RemotePeer& peer, std::int64_t elapsedSeconds)
{
    // Adding 59 before the integer division rounds up to whole minutes: 61 s gives 120 / 60 = 2,
    // 60 s gives 1 and 0 s gives 0.
    const std::int64_t minutes = (elapsedSeconds + 59) / 60;
    // Shows only the formatted ID, never the peer's name, unlike peerLabel.
    return l10n.pick(QStringLiteral("Session avec "), QStringLiteral("Session with ")) +
           QString::fromStdString(PvIds::format(peer.pvId)) + QStringLiteral(", ") + QString::number(minutes) +
           QStringLiteral(" min");
}

}  // namespace pv::session_texts
