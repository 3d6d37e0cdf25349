/*
 * Wraps one ChaCha20Poly1305 instance held in an optional: construction fills it, moves and
 * dispose empty it, and aead() turns the empty state into std::logic_error before any encrypt or
 * decrypt. Encryption builds the whole frame in one buffer whose first 12 bytes serve as both
 * header and nonce.
 */
#include "app/services/crypto/session_cipher.h"

#include "app/util/format_error.h"
#include "app/util/utf8.h"

#include <stdexcept>
#include <utility>

namespace pv {

SessionCipher::SessionCipher(ByteView key, std::uint32_t direction) : aead_(std::in_place, key), direction_(direction)
{
}

// The source's cipher is taken and its counter zeroed, so the source throws on later use instead
// of repeating nonces.
SessionCipher::SessionCipher(SessionCipher&& other) noexcept
    : aead_(std::exchange(other.aead_, std::nullopt)),
      direction_(other.direction_),
      sendCounter_(std::exchange(other.sendCounter_, 0))
{
}

SessionCipher& SessionCipher::operator=(SessionCipher&& other) noexcept
{
    if (this != &other) {
        aead_ = std::exchange(other.aead_, std::nullopt);
        direction_ = other.direction_;
        sendCounter_ = std::exchange(other.sendCounter_, 0);
    }
    return *this;
}

ChaCha20Poly1305& SessionCipher::aead()
{
    if (!aead_) throw std::logic_error("session cipher used after dispose");
    return *aead_;
}

Bytes SessionCipher::encrypt(ByteView plaintext)
{
    ChaCha20Poly1305& aead = this->aead();
    const std::uint64_t counter = sendCounter_++;
    Bytes frame(headerSize + plaintext.size() + ChaCha20Poly1305::tagSize);
    // Counter and direction are written big-endian: counter 1 on the host gives header bytes 00 00
    // 00 00 00 00 00 01 00 00 00 01.
    for (int i = 0; i < 8; ++i) frame[i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) frame[8 + i] = static_cast<std::uint8_t>(direction_ >> (24 - 8 * i));
    const ByteView nonce(frame.data(), headerSize);
    // seal writes ciphertext and tag into the frame after the header, into the space sized for
    // them above.
    aead.seal(nonce, {}, plaintext, std::span(frame).subspan(headerSize));
    return frame;
}

Bytes SessionCipher::encryptText(std::string_view text)
{
    return encrypt(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes SessionCipher::decrypt(ByteView frame)
{
    ChaCha20Poly1305& aead = this->aead();
    if (frame.size() < minFrameSize) throw FormatError("frame too short");
    return aead.open(frame.first(headerSize), {}, frame.subspan(headerSize));
}

std::string SessionCipher::decryptText(ByteView frame)
{
    std::string text = toText(decrypt(frame));
    if (!isValidUtf8(text)) throw FormatError("malformed UTF-8");
    return text;
}

void SessionCipher::dispose()
{
    sendCounter_ = 0;
    aead_.reset();
}

}  // namespace pv
