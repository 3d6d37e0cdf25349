#pragma once

#include "app/util/bytes.h"

#include <cstddef>
#include <string>

// The generic primitives the app and the server share, on OpenSSL 3 (EVP). Every function is
// thread-safe and throws std::runtime_error when the library fails (std::invalid_argument for a key of
// the wrong size).
namespace pv::crypto {

inline constexpr std::size_t x25519KeySize = 32;

Bytes sha256(ByteView data);
Bytes hmacSha1(ByteView key, ByteView data);
Bytes hmacSha256(ByteView key, ByteView data);

// RFC 5869 with SHA-256; length at most 255 * 32.
Bytes hkdfSha256(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length);

// A fresh X25519 key pair as raw 32-byte values.
struct X25519RawPair {
    Bytes privateKey;
    Bytes publicKey;
};
X25519RawPair x25519Generate();
Bytes x25519PublicKey(ByteView privateKey);
// RFC 7748 X25519(privateKey, peerPublicKey). Throws when the result is all zeros (a low-order peer key).
Bytes x25519(ByteView privateKey, ByteView peerPublicKey);

// Lower-case hex, two digits per byte.
std::string toHex(ByteView bytes);

}  // namespace pv::crypto
