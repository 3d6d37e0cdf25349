#pragma once

#include "app/util/bytes.h"

#include <cstdint>

// The one entry to the operating system's cryptographically secure random source.
namespace pv::secure_random {

// Throws std::runtime_error when the source fails (it does not fall back to a weaker one).
Bytes bytes(std::size_t count);
void fill(std::uint8_t* out, std::size_t count);

// Uniform in [0, bound), without modulo bias. bound must be > 0.
std::uint32_t uniform(std::uint32_t bound);

}  // namespace pv::secure_random
