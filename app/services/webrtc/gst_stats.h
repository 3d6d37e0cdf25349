#pragma once

#include "app/services/webrtc/rtc_types.h"

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv::gst {

// What the layer knows and measures itself, added to webrtcbin's statistics.
struct LayerStats {
    struct Outbound {
        std::uint32_t ssrc = 0;
        MediaKind kind = MediaKind::video;
        int payloadType = -1;
        std::uint64_t framesSent = 0;
        int width = 0, height = 0;
        double framesPerSecond = 0;
    };
    struct Inbound {
        std::uint32_t ssrc = 0;
        MediaKind kind = MediaKind::video;
        int payloadType = -1;
        std::uint64_t rtpBytes = 0;
        std::uint64_t framesDecoded = 0;
        int width = 0, height = 0;
        double framesPerSecond = 0;
    };
    struct Candidate {
        std::string address;
        int port = 0;
        std::string type;      // "host", "srflx", "prflx", "relay"
        std::string protocol;  // "udp", "tcp"
    };
    std::vector<Outbound> outbound;
    std::vector<Inbound> inbound;
    // Heartbeat round trip on the connection, seconds.
    std::optional<double> roundTripTime;
    // The pair the ICE agent selected, when it has one.
    std::optional<std::pair<Candidate, Candidate>> selectedPair;
    double timestampMs = 0;
};

// Builds the reports in the standard shape from webrtcbin's "get-stats" reply and the layer's own
// figures. Where each value comes from:
// - "codec" (mimeType, payloadType, clockRate): webrtcbin's codec entries that name a payload type
//   (the receiving side has none: those are made from the payload types of the layer's branches).
// - "timestamp": the layer's clock, in milliseconds since the epoch, the same for every report.
// - "inbound-rtp"/"outbound-rtp": webrtcbin's entries matched to the layer's own branches by SSRC
//   (entries of no branch, which webrtcbin makes for receive-only transceivers, are dropped);
//   `kind` and `codecId` come from the layer (webrtcbin mixes them up between transceivers);
//   bytesReceived/bytesSent and packet counts from webrtcbin (bytesReceived falls back to the
//   layer's RTP byte count); frameWidth/frameHeight/framesPerSecond/framesDecoded (inbound) and
//   frameWidth/frameHeight/framesPerSecond/framesEncoded (outbound) are measured by the layer at
//   the decoder's output and the encoder's input.
// - "transport", "candidate-pair", "local-candidate", "remote-candidate": from the ICE agent's
//   selected pair (webrtcbin swaps the candidate types and omits these for data-only sessions);
//   currentRoundTripTime is the layer's heartbeat round trip. Without a selected pair, webrtcbin's
//   own ICE entries are passed on with the report type taken from their id.
// Other webrtcbin entries (remote-inbound-rtp, …) are passed on with camelCase keys.
std::vector<StatsReport> buildStatsReports(const GstStructure* webrtcbinStats, const LayerStats& layer);

// "bytes-received" → "bytesReceived".
std::string camelCase(const std::string& dashed);

}  // namespace pv::gst
