// Media of a session: the places where statistics, camera, microphone and file transfer attach (the
// host's screen is in session_screen.cpp).
#include "app/services/session/session_engine.h"

#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {

void SessionEngine::startStatistics()
{
    // Where the once-per-second statistics poll starts (and restarts).
}

void SessionEngine::stopStatistics() {}

void SessionEngine::stopLocalMedia()
{
    // Where the controller's camera and microphone streams stop and their senders are forgotten.
    state_.cameraOn = false;
    state_.microphoneOn = false;
}

}  // namespace pv
