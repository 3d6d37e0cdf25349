#pragma once

#include "app/util/bytes.h"

#include <cstddef>
#include <span>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace pv {

// ChaCha20-Poly1305 (RFC 8439) under one key. Keeps one encryption and one decryption context, so an
// object is used by one thread at a time. Move-only; a moved-from object must not be used.
class ChaCha20Poly1305 final {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;

    // Throws std::invalid_argument when the key is not 32 bytes.
    explicit ChaCha20Poly1305(ByteView key);
    ~ChaCha20Poly1305();
    ChaCha20Poly1305(ChaCha20Poly1305&& other) noexcept;
    ChaCha20Poly1305& operator=(ChaCha20Poly1305&& other) noexcept;
    ChaCha20Poly1305(const ChaCha20Poly1305&) = delete;
    ChaCha20Poly1305& operator=(const ChaCha20Poly1305&) = delete;

    // Writes ciphertext ‖ tag into out, which must hold plaintext.size() + tagSize bytes.
    void seal(ByteView nonce, ByteView aad, ByteView plaintext, std::span<std::uint8_t> out);
    Bytes seal(ByteView nonce, ByteView aad, ByteView plaintext);

    // Takes ciphertext ‖ tag; throws AuthenticationError when the tag does not match (or the input is
    // shorter than a tag). No unauthenticated byte is ever returned.
    Bytes open(ByteView nonce, ByteView aad, ByteView sealed);

private:
    EVP_CIPHER_CTX* enc_ = nullptr;
    EVP_CIPHER_CTX* dec_ = nullptr;
};

}  // namespace pv
