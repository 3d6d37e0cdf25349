#pragma once

#include "app/services/crypto/chacha20_poly1305.h"
#include "app/util/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Encrypts and decrypts the frames of one session's data channels with ChaCha20-Poly1305, without
// additional data. Frame: send counter (8 bytes, big-endian) ‖ direction (4 bytes, big-endian) ‖
// ciphertext ‖ 16-byte tag; the first 12 bytes are the nonce. Each side puts its own direction into
// the nonce, so the two directions never share a nonce under the one key.
//
// One per session and side; used on one thread at a time. The receiver takes the nonce from the frame
// as it is: it keeps no receive counter and does not check order or direction, because frames of the
// several channels share one counter and may arrive out of order.
class SessionCipher final {
public:
    static constexpr std::uint32_t controllerDirection = 0;
    static constexpr std::uint32_t hostDirection = 1;
    static constexpr std::size_t headerSize = ChaCha20Poly1305::nonceSize;
    static constexpr std::size_t minFrameSize = headerSize + ChaCha20Poly1305::tagSize;

    // key: 32 bytes (from CryptoService::deriveSessionCipher). The send counter starts at 0.
    SessionCipher(ByteView key, std::uint32_t direction);
    // A moved-from cipher is disposed.
    SessionCipher(SessionCipher&& other) noexcept;
    SessionCipher& operator=(SessionCipher&& other) noexcept;
    // A copy would repeat the send counter, hence nonces.
    SessionCipher(const SessionCipher&) = delete;
    SessionCipher& operator=(const SessionCipher&) = delete;

    // The counter is taken and advanced before encrypting, so each frame has its own nonce even when
    // encryption fails.
    Bytes encrypt(ByteView plaintext);
    Bytes encryptText(std::string_view text);

    // Throws FormatError("frame too short") under 28 bytes, AuthenticationError on a wrong tag.
    Bytes decrypt(ByteView frame);
    // As decrypt; malformed UTF-8 throws FormatError.
    std::string decryptText(ByteView frame);

    // Resets the send counter and forgets the key: a later encrypt or decrypt throws std::logic_error
    // rather than reuse a nonce.
    void dispose();

    std::uint32_t direction() const { return direction_; }
    std::uint64_t sendCounterForTests() const { return sendCounter_; }

private:
    ChaCha20Poly1305& aead();

    std::optional<ChaCha20Poly1305> aead_;
    std::uint32_t direction_;
    std::uint64_t sendCounter_ = 0;
};

}  // namespace pv
