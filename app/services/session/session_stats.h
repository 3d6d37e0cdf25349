#pragma once

#include "app/models/transport.h"

#include <cstdint>
#include <string>

namespace pv {

// The figures of one session's video, replaced as a whole once per second. The controller's describe
// the video it receives, the host's the video it sends.
struct SessionStats {
    std::int64_t rttMs = 0;  // round trip of the selected candidate pair
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t kbps = 0;
    std::string codec;  // e.g. "H264"
    Transport transport = Transport::unknown;

    bool operator==(const SessionStats&) const = default;
};

}  // namespace pv
