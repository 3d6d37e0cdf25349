#include "app/util/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pv::secure_random {

void fill(std::uint8_t* out, std::size_t count)
{
    // The system-preferred generator; ULONG counts, so large requests go in pieces.
    while (count > 0) {
        const std::size_t chunk = std::min<std::size_t>(count, std::numeric_limits<ULONG>::max());
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(chunk), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("secure random source failed");
        out += chunk;
        count -= chunk;
    }
}

}  // namespace pv::secure_random
