#pragma once

#include "app/engine/data_protection.h"
#include "app/util/bytes.h"

#include <filesystem>

namespace pv {

// Data protection with ChaCha20-Poly1305 under a random 32-byte key of this user, kept in a file
// readable by the user only (mode 0600, created with that mode, never widened). The key file is
// created on first use, atomically: a complete file appears under its name or none does, and when two
// processes race the first one's key is kept by both. An existing key file of the wrong size is an
// error, never replaced (values protected under it would be lost).
//
// Protected form: "pvprot1:" then standard Base64 of nonce (12 random bytes) ‖ ciphertext ‖ tag; the
// prefix is authenticated too. Main thread only.
class KeyFileDataProtection final : public DataProtection {
public:
    static constexpr std::string_view prefix = "pvprot1:";

    explicit KeyFileDataProtection(std::filesystem::path keyFile);
    ~KeyFileDataProtection() override;

    // "protection.key" in the given folder (the application's configuration folder in production).
    static std::filesystem::path fileIn(const std::filesystem::path& folder);

    std::string protect(std::string_view plain) override;
    std::optional<std::string> unprotect(std::string_view stored) override;

private:
    const Bytes& key();

    std::filesystem::path keyFile_;
    Bytes key_;
};

}  // namespace pv
