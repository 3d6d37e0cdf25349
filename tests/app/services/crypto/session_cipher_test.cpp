/*
 * Checks the session cipher's frame format and rules. Each frame is a 12-byte header used as the
 * nonce, followed by the ChaCha20-Poly1305 ciphertext and its 16-byte tag. The header is built
 * from the cipher's send counter and its side's direction. Both fixture ciphers share one key, one
 * per direction, so one encrypts and the other decrypts. Disposing or moving a cipher retires it.
 */
#include "app/services/crypto/session_cipher.h"
#include "app/services/crypto/authentication_error.h"
#include "app/services/crypto/crypto_primitives.h"
#include "app/services/crypto/crypto_service.h"
#include "app/util/format_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pv {
namespace {

// One session's pair of ciphers under a fixed key.
class SessionCipherTest : public ::testing::Test {
protected:
    // Both sides hold the same 32-byte key and differ only in direction, which keeps their nonces
    // apart.
    const Bytes key = Bytes(32, 0x42);
    SessionCipher controller{key, SessionCipher::controllerDirection};
    SessionCipher host{key, SessionCipher::hostDirection};
};

TEST_F(SessionCipherTest, FrameCarriesCounterAndDirectionAsItsNonce)
{
    const Bytes first = controller.encryptText("hello");
    const Bytes second = controller.encryptText("hello");
    const Bytes fromHost = host.encryptText("hello");

    // The first eight header bytes are the counter, big-endian, so the second frame shows 1 in
    // byte 7. The last four bytes are the direction: 0 for the controller, 1 for the host.
    EXPECT_EQ(crypto::toHex(ByteView(first).first(12)), "000000000000000000000000");
    EXPECT_EQ(crypto::toHex(ByteView(second).first(12)), "000000000000000100000000");
    EXPECT_EQ(crypto::toHex(ByteView(fromHost).first(12)), "000000000000000000000001");
    // 12 header bytes, plus 5 bytes of "hello", plus 16 bytes of tag.
    EXPECT_EQ(first.size(), 12u + 5u + 16u);
    EXPECT_NE(first, second);
    // The counter holds the number of frames sent, not the index of the last one.
    EXPECT_EQ(controller.sendCounterForTests(), 2u);

    // The frame is plain ChaCha20-Poly1305 under the key and the header as nonce, without additional data.
    ChaCha20Poly1305 aead(key);
    EXPECT_EQ(toText(aead.open(ByteView(second).first(12), {}, ByteView(second).subspan(12))), "hello");
}

TEST_F(SessionCipherTest, EachSideReadsTheOthersFramesInAnyOrder)
{
    // Decrypting b before a succeeds, so frames need not arrive in counter order.
    const Bytes a = controller.encryptText("one");
    const Bytes b = controller.encryptText("two");
    EXPECT_EQ(host.decryptText(b), "two");
    EXPECT_EQ(host.decryptText(a), "one");
    EXPECT_EQ(controller.decryptText(host.encryptText("back")), "back");
}

TEST_F(SessionCipherTest, SmallestFrames)
{
    const Bytes empty = controller.encrypt({});
    // With nothing to encrypt the frame is header plus tag, 12 + 16 = 28 bytes. One byte less is
    // refused by the length check, before authentication.
    ASSERT_EQ(empty.size(), 28u);
    EXPECT_TRUE(host.decrypt(empty).empty());
    EXPECT_THROW(
        {
            try {
                host.decrypt(ByteView(empty).first(27));
            } catch (const FormatError& e) {
                EXPECT_STREQ(e.what(), "frame too short");
                throw;
            }
        },
        FormatError);
    // An empty input fails the same length check.
    EXPECT_THROW(host.decrypt({}), FormatError);
}

TEST_F(SessionCipherTest, TamperedOrForeignFramesAreRejected)
{
    const Bytes frame = controller.encryptText("mouse 0.5 0.5");
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{7}, std::size_t{11}, std::size_t{12}, frame.size() - 17, frame.size() - 1}) {
        Bytes tampered = frame;
        tampered[at] ^= 0x80;
        EXPECT_THROW(host.decrypt(tampered), AuthenticationError) << "byte " << at;
    }
    // A cipher under another key rejects the frame the same way.
    SessionCipher other(Bytes(32, 0x43), SessionCipher::hostDirection);
    EXPECT_THROW(other.decrypt(frame), AuthenticationError);
    EXPECT_EQ(host.decryptText(frame), "mouse 0.5 0.5");  // a rejected frame leaves the cipher usable
}

TEST_F(SessionCipherTest, TextMustBeValidUtf8)
{
    EXPECT_EQ(host.decryptText(controller.encryptText("Écran ✓ 🖥")), "Écran ✓ 🖥");
    // Each of these byte strings is invalid UTF-8. decrypt still returns their bytes; only
    // decryptText refuses them.
    for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\x80"}) {
        const Bytes frame = controller.encryptText(bad);
        EXPECT_NO_THROW(host.decrypt(frame));
        EXPECT_THROW(host.decryptText(frame), FormatError) << crypto::toHex(toBytes(bad));
    }
}

TEST_F(SessionCipherTest, DisposeResetsTheCounterAndRetiresTheKey)
{
    const Bytes frame = controller.encryptText("x");
    controller.dispose();
    EXPECT_EQ(controller.sendCounterForTests(), 0u);
    // Encrypting again would repeat nonce 0 under the same key.
    EXPECT_THROW(controller.encryptText("y"), std::logic_error);
    // A disposed cipher cannot decrypt either.
    EXPECT_THROW(controller.decrypt(host.encryptText("z")), std::logic_error);
    // Frames made before dispose still open on the other side, whose cipher is untouched.
    EXPECT_EQ(host.decryptText(frame), "x");

    // Moving out leaves host unusable, like a disposed cipher. Its one sent frame is the "z"
    // above.
    SessionCipher moved = std::move(host);
    EXPECT_THROW(host.encryptText("a"), std::logic_error);  // NOLINT(bugprone-use-after-move)
    // The counter moves with the key: host had sent one frame.
    EXPECT_EQ(crypto::toHex(ByteView(moved.encryptText("a")).first(12)), "000000000000000100000001");
}

}  // namespace
}  // namespace pv
