#pragma once

#include "app/services/webrtc/media_devices.h"
#include "app/services/webrtc/peer_connection.h"

#include <memory>

namespace pv {

// Entry point of the WebRTC layer, given to each session engine. Main thread only.
class RtcFactory {
public:
    virtual ~RtcFactory() = default;

    // Throws RtcError for an unusable configuration (bad ICE server URL, unknown policy).
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) = 0;
    virtual MediaDevices& mediaDevices() = 0;
};

}  // namespace pv
