/*
 * Provides shared helpers for the host-side widgets: ID and name texts, the presence sentence, a
 * label and badge tone for each right, and the stop action. The texts come from tr2 with French
 * and English pairs.
 */
#include "app/ui/host/host_presence_texts.h"

#include <QPointer>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"

namespace pv {

QString hostPeerFormattedId(const RemotePeer& peer) { return QString::fromStdString(PvIds::format(peer.pvId)); }

QString hostPeerDisplayName(const RemotePeer& peer)
{
    return peer.name.empty() ? hostPeerFormattedId(peer) : QString::fromStdString(peer.name);
}

QString hostPresenceLine(const QWidget* w, const SessionEngine& engine, const QString& who)
{
    // Any phase other than connected reads "Connecting <who>", whatever the rights.
    if (engine.phase() != SessionPhase::connected) return tr2(w, "Connexion", "Connecting") + QLatin1Char(' ') + who;
    if (engine.state().hasRight(SessionRight::control))
        return tr2(w, "Votre écran est contrôlé par ", "Your screen is controlled by ") + who;
    return tr2(w, "Votre écran est observé par ", "Your screen is being watched by ") + who;
}

QString rightLabel(const QWidget* w, SessionRight right)
{
    switch (right) {
        case SessionRight::control:
            return tr2(w, "Contrôle", "Control");
        case SessionRight::files:
            return tr2(w, "Fichiers", "Files");
        case SessionRight::clipboard:
            return tr2(w, "Presse-papiers", "Clipboard");
        case SessionRight::audio:
            return QStringLiteral("Audio");
        case SessionRight::record:
            return tr2(w, "Enregistrement", "Recording");
    }
    // Reached only for a value outside the listed rights, which gives an empty label.
    return {};
}

// Only control gets the blue tone; every other right is grey.
PvBadgeTone rightTone(SessionRight right) { return right == SessionRight::control ? PvBadgeTone::blue : PvBadgeTone::grey; }

void stopHostSession(AppController& controller, SessionEngine* engine)
{
    // Both pointers are passed by value into the coroutine frame. The engine is checked before the
    // await, and both are checked again after it because either may be destroyed meanwhile.
    // Exceptions from end are swallowed so removal still runs.
    [](QPointer<AppController> c, QPointer<SessionEngine> e) -> QCoro::Task<> {
        if (!e) co_return;
        try {
            co_await e->end("ended_by_host");
        } catch (...) {
        }
        if (c && e) c->removeSession(e);
    }(&controller, engine);
}

}  // namespace pv
