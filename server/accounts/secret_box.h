#pragma once

#include "app/util/bytes.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace pv::server {

// Seals small secrets that the service must read back (TOTP secrets) with ChaCha20-Poly1305 under
// the data key, so a copy of the database alone does not give them away. Thread-safe.
class SecretBox final {
public:
    // Throws std::invalid_argument when the key is not 32 bytes.
    explicit SecretBox(Bytes key);

    // Base64 of a random 12-byte nonce followed by the ciphertext and its tag. `purpose` is bound
    // to the result: it opens only with the same purpose.
    std::string seal(ByteView plaintext, std::string_view purpose) const;
    // Throws AuthenticationError (wrong key or purpose, tampered) or FormatError.
    Bytes open(std::string_view sealed, std::string_view purpose) const;

    // The key in `file` (Base64 of 32 bytes); created with mode 0600 when missing. Throws
    // std::runtime_error when the file cannot be read or created, or holds no valid key.
    static Bytes loadOrCreateKey(const std::filesystem::path& file);

private:
    Bytes key_;
};

}  // namespace pv::server
