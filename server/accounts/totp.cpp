/*
 * Implements TOTP (RFC 6238) over HMAC-SHA1. stepAt turns Unix time into a period counter, and
 * code derives the decimal code for a step by HOTP truncation (RFC 4226). matchStep accepts a code
 * from the step before, the current step or the step after. otpauthUrl builds the provisioning
 * URL, with the secret in Base32 without padding.
 */
#include "server/accounts/totp.h"

#include "app/services/crypto/crypto_primitives.h"
#include "app/services/crypto/crypto_service.h"

#include <array>

namespace pv::server::totp {
namespace {

// Unreserved characters of RFC 3986 stay as they are. Every other byte becomes %XX in upper-case
// hex, so each byte of a multi-byte UTF-8 character is encoded separately.
std::string percentEncode(std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::int64_t stepAt(std::int64_t unixSeconds)
{
    return unixSeconds / kPeriodSeconds;
}

std::string code(ByteView secret, std::int64_t step, int digits)
{
    // The step is written as an 8-byte big-endian counter, most significant byte first.
    std::array<std::uint8_t, 8> counter{};
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(step & 0xff);
        step >>= 8;
    }
    const Bytes mac = crypto::hmacSha1(secret, counter);
    // The low 4 bits of the last MAC byte pick an offset from 0 to 15. With a 20-byte SHA-1 MAC,
    // offset + 3 is at most 18, so it stays in range. Masking the top bit gives a 31-bit value.
    const std::size_t offset = mac.back() & 0x0f;
    const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                                 (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) modulus *= 10;
    std::string text = std::to_string(binary % modulus);
    // Pads with leading zeros to the full width; for example 4521 with 6 digits becomes "004521".
    return std::string(static_cast<std::size_t>(digits) - text.size(), '0') + text;
}

std::optional<std::int64_t> matchStep(ByteView secret, std::string_view given, std::int64_t unixSeconds)
{
    // Only a string of exactly kDigits decimal digits can match.
    if (given.size() != static_cast<std::size_t>(kDigits)) return std::nullopt;
    for (const char ch : given)
        if (ch < '0' || ch > '9') return std::nullopt;
    const std::int64_t now = stepAt(unixSeconds);
    std::optional<std::int64_t> found;
    // All three steps are compared even after a hit, so each call does the same work; the earliest
    // matching step is kept.
    for (std::int64_t step = now - 1; step <= now + 1; ++step) {
        const std::string expected = code(secret, step);
        if (CryptoService::constantTimeEquals(toBytes(expected), toBytes(given)) && !found) found = step;
    }
    return found;
}

std::string base32(ByteView bytes)
{
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            out += alphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // Leftover bits are shifted up and zero-filled. A 20-byte secret is 160 bits, which gives
    // exactly 32 characters, and no '=' padding is ever written.
    if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
    return out;
}

std::string otpauthUrl(std::string_view issuer, std::string_view accountName, ByteView secret)
{
    // The issuer appears twice, in the label before the colon and as the issuer parameter.
    return "otpauth://totp/" + percentEncode(issuer) + ":" + percentEncode(accountName) + "?secret=" + base32(secret) +
           "&issuer=" + percentEncode(issuer) + "&algorithm=SHA1&digits=" + std::to_string(kDigits) +
           "&period=" + std::to_string(kPeriodSeconds);
}

}  // namespace pv::server::totp
