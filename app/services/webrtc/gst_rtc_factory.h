#pragma once

#include "app/engine/clock.h"
#include "app/services/webrtc/gst_media_devices.h"
#include "app/services/webrtc/rtc_factory.h"

namespace pv::gst {

// The WebRTC layer on GStreamer webrtcbin. Main thread only; outlives the connections it made. The
// desktop sources (the host's screen backend) outlive the factory.
class GstRtcFactory final : public RtcFactory {
public:
    GstRtcFactory(Clock& clock, DesktopSources& sources, MediaOptions options = MediaOptions::fromEnvironment());

    std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override;
    MediaDevices& mediaDevices() override { return devices_; }

private:
    Clock& clock_;
    MediaOptions options_;
    GstMediaDevices devices_;
};

}  // namespace pv::gst
