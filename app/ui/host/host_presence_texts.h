#pragma once

#include <QString>

#include "app/models/remote_peer.h"
#include "app/models/session_right.h"
#include "app/ui/widgets/pv_badge.h"

class QWidget;

namespace pv {

class AppController;
class SessionEngine;

// Shared by the banner, the compact view and the hosted-session card.
QString hostPeerFormattedId(const RemotePeer& peer);
// The name, or the formatted ID without one.
QString hostPeerDisplayName(const RemotePeer& peer);
// "Your screen is controlled by …" / "… being watched by …" when connected, else "Connecting …".
QString hostPresenceLine(const QWidget* w, const SessionEngine& engine, const QString& who);
QString rightLabel(const QWidget* w, SessionRight right);
PvBadgeTone rightTone(SessionRight right);

// Ends a hosted session ("ended_by_host") and forgets it, even when the other side never answers.
void stopHostSession(AppController& controller, SessionEngine* engine);

}  // namespace pv
