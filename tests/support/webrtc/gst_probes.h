#pragma once

#include "app/services/webrtc/gst_local_track.h"
#include "app/services/webrtc/gst_peer_connection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pv::gst {

// What tests look at inside the webrtcbin layer, without hooks in its own interface.
class GstPeerConnectionProbe final {
public:
    // Stops answering and sending heartbeats: a peer that vanished without a word.
    static void freeze(GstPeerConnection& pc)
    {
        pc.frozen_ = true;
        pc.heartbeatTimer_.reset();
    }
    // The data channels made or arrived, in that order (not the heartbeat).
    static std::vector<std::shared_ptr<GstDataChannel>> channels(const GstPeerConnection& pc) { return pc.channels_; }
    static std::vector<std::shared_ptr<GstRemoteTrack>> remoteTracks(const GstPeerConnection& pc)
    {
        return pc.remoteTracks_;
    }
};

class GstLocalTrackProbe final {
public:
    // Samples the capture gave so far.
    static std::uint64_t samples(const GstLocalTrack& track) { return track.samples_->load(); }
};

}  // namespace pv::gst
