// Media of a session: the place where file transfer attaches (the host's screen is in
// session_screen.cpp, camera and microphone in session_local_media.cpp, statistics in
// session_statistics.cpp).
#include "app/services/session/session_engine.h"

#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {

void SessionEngine::attachFileTransfer()
{
    // Where the file-transfer service is created once both the files channel and the cipher exist:
    // serving allowed when the rights include files, the channel, the cipher's decrypt and encrypt,
    // and sessionEvent() for its notices.
    fileTransferAttached_ = true;
}

void SessionEngine::detachFileTransfer()
{
    fileTransferAttached_ = false;
}

}  // namespace pv
