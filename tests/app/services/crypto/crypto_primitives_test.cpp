// Known answers from the RFCs that define the primitives.
#include "app/services/crypto/crypto_primitives.h"
#include "app/services/crypto/authentication_error.h"
#include "app/services/crypto/chacha20_poly1305.h"
#include "app/services/crypto/crypto_service.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

Bytes hex(std::string_view text)
{
    return CryptoService::hexToBytes(text);
}
// Views the string's bytes without copying, so the string must outlive the view.
ByteView text(std::string_view s)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(CryptoPrimitives, Sha256AndHmacVectors)
{
    // The well-known SHA-256 of abc.
    EXPECT_EQ(crypto::toHex(crypto::sha256(text("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test case 2 and RFC 2202 test case 2.
    EXPECT_EQ(crypto::toHex(crypto::hmacSha256(text("Jefe"), text("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(crypto::toHex(crypto::hmacSha1(text("Jefe"), text("what do ya want for nothing?"))),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(CryptoPrimitives, HkdfRfc5869)
{
    // Twenty-two bytes of 0x0b, the input keying material shared by both test cases.
    const Bytes ikm(22, 0x0b);
    // Test case 1, then test case 3 (no salt, no info).
    EXPECT_EQ(
        crypto::toHex(crypto::hkdfSha256(ikm, hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
        "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // Empty salt and info are passed as empty byte lists; 42 bytes of output are asked for.
    EXPECT_EQ(crypto::toHex(crypto::hkdfSha256(ikm, {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(CryptoPrimitives, X25519Rfc7748ScalarMultiplication)
{
    // Section 5.2: arbitrary scalars and u-coordinates, clamping and masking applied by the function.
    EXPECT_EQ(crypto::toHex(crypto::x25519(hex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                                           hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
}

TEST(CryptoPrimitives, X25519Rfc7748DiffieHellman)
{
    // Section 6.1.
    const Bytes alicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Bytes bobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    // Public keys are derived from the private keys by x25519PublicKey.
    const Bytes alicePublic = crypto::x25519PublicKey(alicePrivate);
    const Bytes bobPublic = crypto::x25519PublicKey(bobPrivate);
    EXPECT_EQ(crypto::toHex(alicePublic), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(crypto::toHex(bobPublic), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side combines its own private key with the other's public key, and both reach the same
    // shared secret.
    EXPECT_EQ(crypto::toHex(crypto::x25519(alicePrivate, bobPublic)), shared);
    EXPECT_EQ(crypto::toHex(crypto::x25519(bobPrivate, alicePublic)), shared);
}

TEST(CryptoPrimitives, X25519RefusesBadKeys)
{
    // A freshly generated private key, so only the other argument decides the outcome.
    const Bytes key = crypto::x25519Generate().privateKey;
    EXPECT_THROW(crypto::x25519(key, Bytes(32, 0)), std::runtime_error);  // low-order point: all-zero secret
    // Wrong lengths are argument errors, distinct from the runtime error of an all-zero result: a
    // 31-byte peer key and a 33-byte private key are refused.
    EXPECT_THROW(crypto::x25519(key, Bytes(31, 9)), std::invalid_argument);
    EXPECT_THROW(crypto::x25519PublicKey(Bytes(33, 1)), std::invalid_argument);
}

TEST(CryptoPrimitives, ChaCha20Poly1305Rfc8439AeadVector)
{
    // Section 2.8.2.
    Bytes key;
    // 0x80 through 0x9f inclusive gives the 32-byte key.
    for (int i = 0x80; i <= 0x9f; ++i) key.push_back(static_cast<std::uint8_t>(i));
    // Twelve-byte nonce.
    const Bytes nonce = hex("070000004041424344454647");
    const Bytes aad = hex("50515253c0c1c2c3c4c5c6c7");
    const std::string_view plaintext =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.";
    const std::string expected =
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b"
        "2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586"
        "cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691";

    ChaCha20Poly1305 aead(key);
    // seal returns the ciphertext followed by the 16-byte tag, which is the last line of the
    // expected hex.
    const Bytes sealed = aead.seal(nonce, aad, text(plaintext));
    EXPECT_EQ(crypto::toHex(sealed), expected);
    EXPECT_EQ(toText(aead.open(nonce, aad, sealed)), plaintext);

    // Any changed byte of the sealed text, the additional data or the nonce fails; the context stays usable.
    Bytes tampered = sealed;
    // Flipping one bit in the ciphertext breaks authentication.
    tampered[5] ^= 0x01;
    EXPECT_THROW(aead.open(nonce, aad, tampered), AuthenticationError);
    // Only the last byte of the additional data differs.
    EXPECT_THROW(aead.open(nonce, hex("50515253c0c1c2c3c4c5c6c6"), sealed), AuthenticationError);
    EXPECT_THROW(aead.open(hex("070000004041424344454648"), aad, sealed), AuthenticationError);
    // Fifteen bytes are shorter than a tag; this is reported as an authentication failure too, not
    // as a length error.
    EXPECT_THROW(aead.open(nonce, aad, ByteView(sealed).first(15)), AuthenticationError);
    // After four failed opens, the same context still opens the genuine text.
    EXPECT_EQ(toText(aead.open(nonce, aad, sealed)), plaintext);
}

}  // namespace
}  // namespace pv
