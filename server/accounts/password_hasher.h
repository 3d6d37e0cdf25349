#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace pv::server {

// Argon2id cost parameters. The defaults follow the second recommendation of RFC 9106 with one
// lane per hash (64 MiB, 3 passes); tests lower them.
struct Argon2Params {
    std::uint32_t memoryKiB = 64 * 1024;
    std::uint32_t iterations = 3;
    std::uint32_t parallelism = 1;
};

// Password hashes with Argon2id (libargon2), in the PHC string form that carries its own salt and
// parameters. Thread-safe; each hash takes `memoryKiB` of memory while it runs.
class PasswordHasher final {
public:
    explicit PasswordHasher(Argon2Params params);

    // A fresh 16-byte salt each time. Throws std::runtime_error when the library fails.
    std::string hash(std::string_view password) const;
    // False on a mismatch or a malformed hash.
    bool verify(std::string_view encoded, std::string_view password) const;
    // The hash was made with other parameters than the current ones (it is replaced at the next
    // successful sign-in).
    bool needsRehash(std::string_view encoded) const;
    // Takes as long as a verification, for a sign-in whose account does not exist (against a
    // throw-away hash made at the first call, so a start costs no hash).
    void spendVerifyTime(std::string_view password) const;

    const Argon2Params& params() const { return params_; }

private:
    Argon2Params params_;
    std::string prefix_;  // "$argon2id$v=19$m=…,t=…,p=…$"
    mutable std::once_flag dummyOnce_;
    mutable std::string dummy_;
};

}  // namespace pv::server
