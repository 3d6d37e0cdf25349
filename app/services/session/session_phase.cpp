/*
 * Maps a session role or phase to a fixed name string; the views point at string literals, so they
 * stay valid.
 */
#include "app/services/session/session_phase.h"

namespace pv {

std::string_view sessionRoleName(SessionRole role)
{
    // Any value other than client is named host.
    return role == SessionRole::client ? "client" : "host";
}

std::string_view sessionPhaseName(SessionPhase phase)
{
    switch (phase) {
        case SessionPhase::idle:
            return "idle";
        case SessionPhase::requesting:
            return "requesting";
        case SessionPhase::waitingAcceptance:
            return "waitingAcceptance";
        case SessionPhase::connecting:
            return "connecting";
        case SessionPhase::connected:
            return "connected";
        case SessionPhase::reconnecting:
            return "reconnecting";
        case SessionPhase::ended:
            return "ended";
        case SessionPhase::failed:
            return "failed";
    }
    // Only a phase value outside the listed enumerators gets here, and it is named idle.
    return "idle";
}

}  // namespace pv
