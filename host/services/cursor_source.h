#pragma once

#include "app/util/bytes.h"

#include <cstdint>
#include <optional>

namespace pv {

// The current pointer shape, on platforms that can read it. Main thread only.
class CursorSource {
public:
    struct Shape {
        std::int64_t serial = 0;  // changes whenever the shape changes
        int width = 0;
        int height = 0;
        int hotX = 0;
        int hotY = 0;
        Bytes png;
    };

    virtual ~CursorSource() = default;

    // The current shape with its image, or nullopt when its serial equals `since` (the caller has
    // it already; -1 matches no shape) or when it cannot be read or encoded.
    virtual std::optional<Shape> changedShape(std::int64_t since) = 0;
};

}  // namespace pv
