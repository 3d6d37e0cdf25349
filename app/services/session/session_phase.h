#pragma once

#include <string_view>

namespace pv {

// Which side of a remote session an engine is.
enum class SessionRole {
    client,  // the controller: views and drives the other screen
    host,    // shows its screen and injects the controller's input
};

// The life of one session, in this order; screens group them by position.
enum class SessionPhase {
    idle,               // created, nothing sent
    requesting,         // controller: listening, about to send the request
    waitingAcceptance,  // controller: request sent, waiting for the host's answer
    connecting,         // key derived, peer connection being set up
    connected,          // the peer connection is up
    reconnecting,       // the peer connection dropped; waiting up to 30 s for it to come back
    ended,              // final: ended by either side or by the network
    failed,             // final: never got going (offline, timeout, refusal, capture failure)
};

std::string_view sessionRoleName(SessionRole role);
std::string_view sessionPhaseName(SessionPhase phase);

constexpr bool isFinal(SessionPhase phase)
{
    return phase == SessionPhase::ended || phase == SessionPhase::failed;
}
// idle … connecting: the session is being set up.
constexpr bool isSettingUp(SessionPhase phase)
{
    return phase <= SessionPhase::connecting;
}
// connected or reconnecting.
constexpr bool isLive(SessionPhase phase)
{
    return phase == SessionPhase::connected || phase == SessionPhase::reconnecting;
}

}  // namespace pv
