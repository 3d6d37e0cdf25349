#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// What the layer needs to know of one m-section of an SDP.
struct SdpMedia {
    std::string kind;  // "audio", "video", "application"
    std::string mid;
    std::string direction = "sendrecv";
    struct Codec {
        int payloadType = 0;
        std::string encoding;  // upper case, e.g. "H264"
        int clockRate = 0;
        std::string fmtp;
    };
    std::vector<Codec> codecs;  // in the order of the m= line
    std::string streamId;       // from a=msid (empty when absent)
    std::vector<std::uint32_t> ssrcs;

    bool peerSends(bool sdpIsRemote) const;
    // The payload type the section uses for `encoding` (H264: packetization-mode=1 preferred).
    std::optional<int> payloadTypeFor(std::string_view encoding) const;
};

std::vector<SdpMedia> parseSdpMedia(std::string_view sdp);

}  // namespace pv
