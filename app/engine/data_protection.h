#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Protects text so that only this user on this machine can read it back (the fallback for secrets
// when the credential store fails). Protected text carries a recognisable prefix; text without it
// was stored unprotected by an earlier version and is taken as it is. Main thread only.
class DataProtection {
public:
    virtual ~DataProtection() = default;

    // Throws std::runtime_error when the text cannot be protected (no usable key).
    virtual std::string protect(std::string_view plain) = 0;
    // The plain text; text without the prefix unchanged; none when protected text does not open
    // (tampered, truncated, made with another key, or no usable key).
    virtual std::optional<std::string> unprotect(std::string_view stored) = 0;
};

}  // namespace pv
