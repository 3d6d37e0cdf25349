/*
 * Checks UTF-8 in one forward pass. ASCII bytes step by one, a lead byte sets the sequence length
 * and the allowed range of its second byte, and every later byte must be a continuation byte.
 */
#include "app/util/utf8.h"

#include <cstdint>

namespace pv {

bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Bounds of the second byte rule out overlong forms, surrogates and code points above U+10FFFF.
        std::uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 only start overlong forms, so two-byte leads begin at C2; stray continuation
        // bytes and F5–FF fall to the rejection below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 below A0 would be overlong; ED above 9F would reach the surrogates.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // F0 below 90 would be overlong; F4 above 8F would pass U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Here i < n, so n - i cannot wrap; a sequence cut off at the end fails.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace pv
