#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// The 16 bytes of a UUID, in the order of its text form.
using UuidBytes = std::array<std::uint8_t, 16>;

// A random (version 4, RFC 4122 variant) UUID in its lower-case 8-4-4-4-12 text form.
std::string uuidV4();

// The lower-case 8-4-4-4-12 text of any 16 bytes.
std::string uuidText(const UuidBytes& bytes);
// Reads the 8-4-4-4-12 hex form (either case, any version); no value for anything else.
std::optional<UuidBytes> parseUuid(std::string_view text);

}  // namespace pv
