#pragma once

#include <QString>

#include "app/models/remote_peer.h"
#include "app/services/session/quality_mode.h"

#include <cstdint>
#include <string>

namespace pv {

class L10n;

// What the session screen says about a session.
namespace session_texts {

// The message of the end view for an end reason (or error code); n: the seconds to wait after
// "rate_limited".
QString endMessage(const L10n& l10n, const std::string& reason, std::int64_t retryAfter);
// "Name (123 456 789)", or the formatted ID alone.
QString peerLabel(const RemotePeer& peer);
QString qualityLabel(const L10n& l10n, QualityMode mode);
// "Session with 123 456 789, 2 min": minutes rounded up.
QString durationLine(const L10n& l10n, const RemotePeer& peer, std::int64_t elapsedSeconds);

}  // namespace session_texts
}  // namespace pv
