#pragma once

#include "app/util/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Time-based one-time passwords (RFC 6238): HMAC-SHA-1, 30-second steps, one step of clock skew.
namespace pv::server::totp {

inline constexpr std::int64_t kPeriodSeconds = 30;
inline constexpr int kDigits = 6;
inline constexpr std::size_t kSecretBytes = 20;

// The time step of a Unix time.
std::int64_t stepAt(std::int64_t unixSeconds);
// The code of one step (HOTP of RFC 4226 on the step counter), `digits` long with leading zeros.
std::string code(ByteView secret, std::int64_t step, int digits = kDigits);
// The step among the one before, the current one and the one after whose code this is; no value
// when none matches or the text is not `kDigits` digits. Compares without early exit.
std::optional<std::int64_t> matchStep(ByteView secret, std::string_view code, std::int64_t unixSeconds);

// RFC 4648 Base32 without padding, the form authenticator apps take.
std::string base32(ByteView bytes);
// otpauth://totp/<issuer>:<account>?secret=…&issuer=…&algorithm=SHA1&digits=6&period=30
std::string otpauthUrl(std::string_view issuer, std::string_view accountName, ByteView secret);

}  // namespace pv::server::totp
