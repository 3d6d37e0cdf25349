#pragma once

#include <stdexcept>

namespace pv {

// An AEAD frame whose tag does not match: tampered, truncated or made under another key.
class AuthenticationError : public std::runtime_error {
public:
    AuthenticationError() : std::runtime_error("authentication failed") {}
};

}  // namespace pv
