#pragma once

#include <string>
#include <string_view>

namespace pv {

// The SDP text with the H.264 payload types moved to the front of every "m=video" line, in the order
// their "a=rtpmap:<pt> H264/90000" lines appear; the other payloads keep their order. Lines are split
// and joined at "\r\n" and none is added or removed. Without any H.264 rtpmap the text comes back
// unchanged. Only the text sent to the peer is reordered, never the local description.
std::string preferH264(std::string_view sdp);

}  // namespace pv
