#pragma once

#include "app/util/bytes.h"

#include <cstdint>

namespace pv {

// The host's pointer shape as the controller draws it over the picture.
struct RemoteCursor {
    Bytes png;           // the shape as PNG
    std::int64_t w = 0;  // image size in pixels
    std::int64_t h = 0;
    std::int64_t hx = 0;  // hot spot in pixels
    std::int64_t hy = 0;
    std::int64_t sw = 0;  // width of the host screen the shape was taken on; 0 when not given

    bool operator==(const RemoteCursor&) const = default;
};

}  // namespace pv
