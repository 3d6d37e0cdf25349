#include "app/util/secure_random.h"

#include <limits>
#include <stdexcept>

namespace pv::secure_random {

Bytes bytes(std::size_t count)
{
    Bytes out(count);
    fill(out.data(), count);
    return out;
}

std::uint32_t uniform(std::uint32_t bound)
{
    if (bound == 0) throw std::invalid_argument("uniform: bound must be positive");
    // Reject the top partial range so every residue is equally likely.
    const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % bound;
    for (;;) {
        std::uint32_t v = 0;
        fill(reinterpret_cast<std::uint8_t*>(&v), sizeof v);
        if (v < limit) return v % bound;
    }
}

}  // namespace pv::secure_random
