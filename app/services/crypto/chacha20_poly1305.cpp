/*
 * Wraps OpenSSL's ChaCha20-Poly1305 so that one key can serve many frames. The constructor loads
 * the key into an encryption context and a decryption context once. Each seal or open then only
 * re-initialises its own context with the frame's nonce before feeding in the AAD and the data.
 * seal reads the tag out of the context after the final step, while open hands the expected tag in
 * first and lets the final step check it.
 */
#include "app/services/crypto/chacha20_poly1305.h"

#include "app/services/crypto/authentication_error.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace pv {
namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("ChaCha20-Poly1305 ") + what + " failed");
}

void checkNonce(ByteView nonce)
{
    if (nonce.size() != ChaCha20Poly1305::nonceSize)
        throw std::invalid_argument("ChaCha20-Poly1305 nonce must be 12 bytes");
}

// OpenSSL's update calls take int lengths, so any input above INT_MAX is refused rather than cut
// short.
int intSize(std::size_t n)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw std::length_error("AEAD input too long");
    return static_cast<int>(n);
}

// The cipher is fetched once per process: fetching per frame costs more than encrypting a small one.
const EVP_CIPHER* cipher()
{
    // A failed fetch stays null in the static, so every later call throws again without retrying
    // the fetch.
    static const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (!c) fail("fetch");
    return c;
}

EVP_CIPHER_CTX* newContext(ByteView key, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) fail("context");
    // Only the key is set here; the nonce is left null and is supplied for each frame.
    const int ok = encrypt ? EVP_EncryptInit_ex2(ctx, cipher(), key.data(), nullptr, nullptr)
                           : EVP_DecryptInit_ex2(ctx, cipher(), key.data(), nullptr, nullptr);
    if (!ok) {
        EVP_CIPHER_CTX_free(ctx);
        fail("key set-up");
    }
    return ctx;
}

}  // namespace

ChaCha20Poly1305::ChaCha20Poly1305(ByteView key)
{
    if (key.size() != keySize) throw std::invalid_argument("ChaCha20-Poly1305 key must be 32 bytes");
    enc_ = newContext(key, true);
    try {
        dec_ = newContext(key, false);
    } catch (...) {
        EVP_CIPHER_CTX_free(enc_);
        throw;
    }
}

ChaCha20Poly1305::~ChaCha20Poly1305()
{
    // Freeing a context wipes the key schedule it holds.
    EVP_CIPHER_CTX_free(enc_);
    EVP_CIPHER_CTX_free(dec_);
}

// The source is left with null contexts, which its destructor then frees as a no-op.
ChaCha20Poly1305::ChaCha20Poly1305(ChaCha20Poly1305&& other) noexcept
    : enc_(std::exchange(other.enc_, nullptr)), dec_(std::exchange(other.dec_, nullptr))
{
}

ChaCha20Poly1305& ChaCha20Poly1305::operator=(ChaCha20Poly1305&& other) noexcept
{
    if (this != &other) {
        EVP_CIPHER_CTX_free(enc_);
        EVP_CIPHER_CTX_free(dec_);
        enc_ = std::exchange(other.enc_, nullptr);
        dec_ = std::exchange(other.dec_, nullptr);
    }
    return *this;
}

void ChaCha20Poly1305::seal(ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out)
{
    checkNonce(nonce);
    if (out.size() != plaintext.size() + tagSize) throw std::invalid_argument("AEAD output has the wrong size");
    int len = 0;
    // Passing a null cipher and key keeps the ones set at construction, so only the nonce changes.
    if (!EVP_EncryptInit_ex2(enc_, nullptr, nullptr, nonce.data(), nullptr)) fail("nonce set-up");
    if (!aad.empty() && !EVP_EncryptUpdate(enc_, nullptr, &len, aad.data(), intSize(aad.size()))) fail("AAD");
    if (!plaintext.empty() && !EVP_EncryptUpdate(enc_, out.data(), &len, plaintext.data(), intSize(plaintext.size())))
        fail("encryption");
    // For this stream cipher the final step writes no bytes. The 16-byte tag is then read into the
    // tail of out, so a 5-byte plaintext fills out[0..4] with ciphertext and out[5..20] with the
    // tag.
    if (!EVP_EncryptFinal_ex(enc_, out.data() + plaintext.size(), &len)) fail("encryption");
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, out.data() + plaintext.size(), tagSize),
        OSSL_PARAM_construct_end(),
    };
    if (!EVP_CIPHER_CTX_get_params(enc_, params)) fail("tag");
}

Bytes ChaCha20Poly1305::seal(ByteView nonce, ByteView aad, ByteView plaintext)
{
    Bytes out(plaintext.size() + tagSize);
    seal(nonce, aad, plaintext, out);
    return out;
}

Bytes ChaCha20Poly1305::open(ByteView nonce, ByteView aad, ByteView sealed)
{
    checkNonce(nonce);
    // Input too short to carry a tag is treated as a failed check, not a usage error. Exactly 16
    // bytes opens to an empty plaintext when the tag matches.
    if (sealed.size() < tagSize) throw AuthenticationError();
    const ByteView ciphertext = sealed.first(sealed.size() - tagSize);
    const ByteView tag = sealed.last(tagSize);
    Bytes out(ciphertext.size());
    int len = 0;
    if (!EVP_DecryptInit_ex2(dec_, nullptr, nullptr, nonce.data(), nullptr)) fail("nonce set-up");
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, const_cast<std::uint8_t*>(tag.data()), tagSize),
        OSSL_PARAM_construct_end(),
    };
    // The expected tag must be set before the final step, which compares it with the tag it
    // computes.
    if (!EVP_CIPHER_CTX_set_params(dec_, params)) fail("tag");
    if (!aad.empty() && !EVP_DecryptUpdate(dec_, nullptr, &len, aad.data(), intSize(aad.size()))) fail("AAD");
    if (!ciphertext.empty() &&
        !EVP_DecryptUpdate(dec_, out.data(), &len, ciphertext.data(), intSize(ciphertext.size())))
        fail("decryption");
    std::uint8_t last[1];
    // The final step outputs nothing here, so a one-byte buffer is enough. On a mismatch, the
    // bytes already decrypted are wiped before throwing.
    if (EVP_DecryptFinal_ex(dec_, last, &len) <= 0) {
        OPENSSL_cleanse(out.data(), out.size());
        throw AuthenticationError();
    }
    return out;
}

}  // namespace pv
