/*
 * Creates GstPeerConnection instances from a shared clock and media options, and owns the media
 * devices.
 */
#include "app/services/webrtc/gst_rtc_factory.h"

#include "app/services/webrtc/gst_peer_connection.h"

namespace pv::gst {

GstRtcFactory::GstRtcFactory(Clock& clock, DesktopSources& sources, MediaOptions options)
    : clock_(clock), options_(options), devices_(clock, sources, options)
{
}

std::unique_ptr<PeerConnection> GstRtcFactory::createPeerConnection(const RtcConfiguration& configuration)
{
    // The pulseAudio option becomes the connection's playAudio flag.
    return std::make_unique<GstPeerConnection>(configuration, clock_, options_.pulseAudio);
}

}  // namespace pv::gst
