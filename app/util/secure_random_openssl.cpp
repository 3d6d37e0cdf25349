#include "app/util/secure_random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pv::secure_random {

void fill(std::uint8_t* out, std::size_t count)
{
    // RAND_bytes takes an int count: large requests go in pieces.
    while (count > 0) {
        const std::size_t chunk = std::min<std::size_t>(count, std::numeric_limits<int>::max());
        if (RAND_bytes(out, static_cast<int>(chunk)) != 1) throw std::runtime_error("secure random source failed");
        out += chunk;
        count -= chunk;
    }
}

}  // namespace pv::secure_random
