/*
 * Wraps the Argon2id encoded-string functions of libargon2. hash makes a PHC string with a fresh
 * salt, and verify checks a password against any such string. needsRehash compares a string's
 * parameter prefix with the one built from the current parameters. spendVerifyTime runs one
 * verification against a dummy hash that is made lazily.
 */
#include "server/accounts/password_hasher.h"

#include "app/util/secure_random.h"

#include <argon2.h>

#include <stdexcept>
#include <vector>

namespace pv::server {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

}  // namespace

// The prefix has the same form the library writes, for example "$argon2id$v=19$m=65536,t=3,p=1$",
// so an equal prefix means the same version and costs.
PasswordHasher::PasswordHasher(Argon2Params params)
    : params_(params),
      prefix_("$argon2id$v=19$m=" + std::to_string(params.memoryKiB) + ",t=" + std::to_string(params.iterations) +
              ",p=" + std::to_string(params.parallelism) + "$")
{
}

std::string PasswordHasher::hash(std::string_view password) const
{
    const Bytes salt = secure_random::bytes(kSaltBytes);
    std::vector<char> encoded(argon2_encodedlen(params_.iterations, params_.memoryKiB, params_.parallelism, kSaltBytes,
                                                kHashBytes, Argon2_id));
    const int rc =
        argon2id_hash_encoded(params_.iterations, params_.memoryKiB, params_.parallelism, password.data(),
                              password.size(), salt.data(), salt.size(), kHashBytes, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
    // The buffer sized by argon2_encodedlen leaves room for a terminator, and the string stops at
    // it.
    return std::string(encoded.data());
}

bool PasswordHasher::verify(std::string_view encoded, std::string_view password) const
{
    const std::string text(encoded);  // the library wants a terminated string
    const int rc = argon2id_verify(text.c_str(), password.data(), password.size());
    if (rc == ARGON2_OK) return true;
    // A mismatch, an undecodable string or a hash of another Argon2 type all count as a wrong
    // password. Other errors, such as a failed allocation, throw.
    if (rc == ARGON2_VERIFY_MISMATCH || rc == ARGON2_DECODING_FAIL || rc == ARGON2_INCORRECT_TYPE) return false;
    throw std::runtime_error(std::string("argon2: ") + argon2_error_message(rc));
}

bool PasswordHasher::needsRehash(std::string_view encoded) const
{
    return encoded.substr(0, prefix_.size()) != prefix_;
}

void PasswordHasher::spendVerifyTime(std::string_view password) const
{
    // call_once makes only the first caller compute the dummy hash; concurrent callers wait for it
    // and then reuse it. The verification result is discarded.
    std::call_once(dummyOnce_, [this] { dummy_ = hash("not a password"); });
    (void)verify(dummy_, password);
}

}  // namespace pv::server
