/*
 * Makes, prints and reads UUIDs as 16 raw bytes. uuidV4 fills the bytes from secure_random, stamps
 * the version and variant bits, and prints them through uuidText. parseUuid walks the 36-character
 * text, checks the four dashes, and packs each hex pair into the next byte.
 */
#include "app/util/uuid.h"

#include "app/util/secure_random.h"

namespace pv {
namespace {

constexpr bool isDashPosition(std::size_t i)
{
    // These are the dash offsets of the 8-4-4-4-12 text: after 8 hex digits, then after each
    // further 4 digits plus the dash before them.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string uuidV4()
{
    UuidBytes b{};
    secure_random::fill(b.data(), b.size());
    // The high nibble of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
    // variant.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    return uuidText(b);
}

std::string uuidText(const UuidBytes& bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes, which is the
        // 8-4-4-4-12 text.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0x0f]);
    }
    return out;
}

std::optional<UuidBytes> parseUuid(std::string_view text)
{
    // Fixing the length first keeps text[i + 1] in range: the last hex pair starts at offset 34,
    // and exactly 16 bytes are filled.
    if (text.size() != 36) return std::nullopt;
    UuidBytes out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

}  // namespace pv
