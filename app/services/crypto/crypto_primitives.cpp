/*
 * Thin wrappers over OpenSSL for hashing, HMAC, HKDF and X25519, all taking and returning raw byte
 * buffers. Each OpenSSL object is held by a unique_ptr with a matching deleter, so it is freed on
 * every path, including the throws from fail(). Wrong key sizes raise std::invalid_argument, and
 * OpenSSL failures raise std::runtime_error.
 */
#include "app/services/crypto/crypto_primitives.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>
#include <stdexcept>

namespace pv::crypto {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct KdfFree {
    void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + " failed");
}

// OpenSSL wants a non-null pointer even for empty inputs.
const unsigned char* ptr(ByteView v)
{
    // Its address is only ever passed together with a length of zero.
    static const unsigned char empty = 0;
    return v.empty() ? &empty : v.data();
}

Bytes hmac(const char* digest, std::size_t size, ByteView key, ByteView data)
{
    Bytes out(size);
    std::size_t written = 0;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_end(),
    };
    // This is a one-shot HMAC with the digest chosen by name. The written length is also checked
    // against the expected 20 or 32 bytes, so a short MAC is never returned.
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, nullptr, params, ptr(key), key.size(), ptr(data), data.size(), out.data(),
                   out.size(), &written) ||
        written != size)
        fail("HMAC");
    return out;
}

PkeyPtr privateKeyFromRaw(ByteView privateKey)
{
    // The length is checked before the import, so a wrong-sized key is reported as a usage error
    // rather than an OpenSSL failure.
    if (privateKey.size() != x25519KeySize) throw std::invalid_argument("X25519 private key must be 32 bytes");
    PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    if (!key) fail("X25519 key import");
    return key;
}

Bytes rawPublic(EVP_PKEY* key)
{
    Bytes out(x25519KeySize);
    std::size_t len = out.size();
    if (!EVP_PKEY_get_raw_public_key(key, out.data(), &len) || len != x25519KeySize) fail("X25519 public key export");
    return out;
}

}  // namespace

Bytes sha256(ByteView data)
{
    Bytes out(32);
    unsigned int len = 0;
    // The reported length must come back as 32; any other value is treated as a failure.
    if (!EVP_Digest(ptr(data), data.size(), out.data(), &len, EVP_sha256(), nullptr) || len != out.size())
        fail("SHA-256");
    return out;
}

Bytes hmacSha1(ByteView key, ByteView data)
{
    return hmac("SHA1", 20, key, data);
}

Bytes hmacSha256(ByteView key, ByteView data)
{
    return hmac("SHA256", 32, key, data);
}

Bytes hkdfSha256(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length)
{
    // The KDF is fetched afresh on every call and freed on return.
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) fail("HKDF fetch");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) fail("HKDF context");
    auto* ikm = const_cast<unsigned char*>(ptr(inputKeyMaterial));
    auto* s = const_cast<unsigned char*>(ptr(salt));
    auto* i = const_cast<unsigned char*>(ptr(info));
    // No mode is set, so OpenSSL runs HKDF's extract step followed by its expand step.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm, inputKeyMaterial.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, s, salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, i, info.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    // A zero length returns an empty buffer without deriving. HKDF-SHA256 yields at most 255 × 32
    // = 8160 bytes, so a longer request fails in the derive and throws.
    if (length == 0) return out;
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) <= 0) fail("HKDF");
    return out;
}

X25519RawPair x25519Generate()
{
    // A fresh key from OpenSSL's generator. Both halves are exported raw, so callers never hold an
    // EVP_PKEY.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!key) fail("X25519 key generation");
    X25519RawPair pair{Bytes(x25519KeySize), rawPublic(key.get())};
    std::size_t len = pair.privateKey.size();
    if (!EVP_PKEY_get_raw_private_key(key.get(), pair.privateKey.data(), &len) || len != x25519KeySize)
        fail("X25519 private key export");
    return pair;
}

Bytes x25519PublicKey(ByteView privateKey)
{
    return rawPublic(privateKeyFromRaw(privateKey).get());
}

Bytes x25519(ByteView privateKey, ByteView peerPublicKey)
{
    // Both key lengths are checked before any OpenSSL call: the peer's here, and our own in
    // privateKeyFromRaw.
    if (peerPublicKey.size() != x25519KeySize) throw std::invalid_argument("X25519 public key must be 32 bytes");
    const PkeyPtr own = privateKeyFromRaw(privateKey);
    const PkeyPtr peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
    if (!peer) fail("X25519 public key import");
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0)
        fail("X25519 set-up");
    Bytes shared(x25519KeySize);
    std::size_t len = shared.size();
    // OpenSSL refuses an all-zero shared secret here, as RFC 7748 section 6.1 allows.
    if (EVP_PKEY_derive(ctx.get(), shared.data(), &len) <= 0 || len != x25519KeySize) fail("X25519");
    return shared;
}

std::string toHex(ByteView bytes)
{
    // Lower-case digits, high nibble first: the bytes 0x0f, 0xa0 give "0fa0", and an empty input
    // gives an empty string.
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

}  // namespace pv::crypto
