/*
 * Tests CryptoService against fixed keys and independently computed values: hex parsing,
 * constant-time comparison, key and nonce generation, the password proof, the order of checks in
 * checkRequest, session ciphers and fingerprints. One const CryptoService is shared by every test,
 * so each method used here must be callable on a const object. The RFC 7748 key pairs stand for a
 * controller and a host. A fixed 16-byte nonce feeds both the proofs and the session key
 * derivation.
 */
#include "app/services/crypto/crypto_service.h"
#include "app/services/crypto/authentication_error.h"
#include "app/services/crypto/crypto_primitives.h"
#include "app/util/base64.h"
#include "app/util/format_error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

namespace pv {
namespace {

// The name crypto is also the namespace of the primitives; crypto:: still means the namespace,
// since the name before :: is looked up only among namespaces and types.
const CryptoService crypto;
Bytes hex(std::string_view text)
{
    return CryptoService::hexToBytes(text);
}
ByteView text(std::string_view s)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// RFC 7748 section 6.1 keys: Alice controls, Bob hosts.
DeviceKeyPair alice()
{
    return {hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"),
            hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a")};
}
DeviceKeyPair bob()
{
    return {hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"),
            hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f")};
}
// Sixteen bytes, the same length randomNonce produces.
const Bytes nonce = hex("000102030405060708090a0b0c0d0e0f");

TEST(CryptoService, HexToBytes)
{
    // Hex digits are read in either case.
    EXPECT_EQ(CryptoService::hexToBytes("0a0B"), (Bytes{10, 11}));
    // An odd final digit is dropped: three digits give one byte.
    EXPECT_EQ(CryptoService::hexToBytes("ff0"), (Bytes{0xff}));
    EXPECT_TRUE(CryptoService::hexToBytes("").empty());
    EXPECT_TRUE(CryptoService::hexToBytes("z").empty());  // only a trailing odd digit, never read
    // Any other non-hex character is a FormatError, including a leading space and a 0x prefix.
    for (const char* bad : {"0g", "g0", " 0", "0x12"}) EXPECT_THROW(CryptoService::hexToBytes(bad), FormatError) << bad;
}

TEST(CryptoService, ConstantTimeEquals)
{
    EXPECT_TRUE(CryptoService::constantTimeEquals({}, {}));
    // Different lengths compare unequal.
    EXPECT_FALSE(CryptoService::constantTimeEquals(Bytes(31, 1), Bytes(32, 1)));
    EXPECT_TRUE(CryptoService::constantTimeEquals(Bytes(32, 1), Bytes(32, 1)));
    Bytes last(32, 1);
    last.back() = 0;
    // A difference in the last byte alone is found.
    EXPECT_FALSE(CryptoService::constantTimeEquals(Bytes(32, 1), last));
}

TEST(CryptoService, DeviceKeyPairIsFreshAndConsistent)
{
    const DeviceKeyPair a = crypto.generateDeviceKeyPair();
    const DeviceKeyPair b = crypto.generateDeviceKeyPair();
    ASSERT_EQ(a.privateKey.size(), 32u);
    // The public key is the X25519 public key of the private one.
    EXPECT_EQ(a.publicKey, crypto::x25519PublicKey(a.privateKey));
    EXPECT_NE(a.privateKey, b.privateKey);
    EXPECT_EQ(base64::decode(a.publicKeyBase64()), a.publicKey);
    // 32 bytes in Base64 take 44 characters: 11 groups of four, the last padded with one =.
    EXPECT_EQ(a.publicKeyBase64().size(), 44u);
    EXPECT_EQ(crypto.randomNonce().size(), 16u);
    // Two nonces in a row differ.
    EXPECT_NE(crypto.randomNonce(), crypto.randomNonce());
}

TEST(CryptoService, ProofIsHmacOfPasswordHashOverNonceHostAndController)
{
    // Computed independently: HMAC-SHA-256(key = SHA-256("Pa55wd"), nonce ‖ "987654321" ‖ "123456789").
    const Bytes proof = crypto.proof("123456789", "987654321", nonce, "Pa55wd");
    EXPECT_EQ(crypto::toHex(proof), "cd55d7977ecc4086a96406c699c4b7f8bc5bc69b07def3c783bdd48b0ee2df44");
    // proofFromKeyHash takes the SHA-256 of the password in place of the password, with the nonce
    // after it, yet gives the same proof.
    EXPECT_EQ(crypto.proofFromKeyHash("123456789", "987654321", crypto::sha256(text("Pa55wd")), nonce), proof);
    EXPECT_TRUE(crypto.verifyProof(proof, "123456789", "987654321", nonce, "Pa55wd"));

    Bytes otherNonce = nonce;
    otherNonce[15] ^= 1;
    const Bytes variants[] = {
        crypto.proof("123456780", "987654321", nonce, "Pa55wd"),
        crypto.proof("123456789", "987654320", nonce, "Pa55wd"),
        crypto.proof("123456789", "987654321", otherNonce, "Pa55wd"),
        crypto.proof("123456789", "987654321", nonce, "Pa55wD"),
        crypto.proof("987654321", "123456789", nonce, "Pa55wd"),  // roles swapped
    };
    // Changing any single input, or swapping the two ids, changes the proof.
    for (const Bytes& v : variants) EXPECT_NE(v, proof);
    // A proof cut to 31 bytes fails verification instead of matching a prefix.
    EXPECT_FALSE(crypto.verifyProof(ByteView(proof).first(31), "123456789", "987654321", nonce, "Pa55wd"));
}

TEST(CryptoService, CheckRequestOrder)
{
    const std::string session = "abc234";
    const std::string permanent = "correct horse";
    // Lower-case hex SHA-256 of the permanent password, 64 characters long.
    const std::string permanentHash = crypto.sha256Hex(text(permanent));
    const std::string nonce64 = base64::encode(nonce);
    const auto proofWith = [&](const std::string& pw) {
        return base64::encode(crypto.proof("123456789", "987654321", nonce, pw));
    };
    const std::string withSession = proofWith(session);
    const std::string withPermanent = proofWith(permanent);
    // The same hash in upper case, to show that case does not matter.
    const std::string upperHash = [&] {
        std::string h = permanentHash;
        for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return h;
    }();

    struct Case {
        const char* name;
        std::string kind;
        std::string proof;
        std::optional<std::string> hash;
        ProofResult expected;
    };
    // Trusted needs no proof. Otherwise the result names the secret the proof matches, whatever
    // kind the request claims. The permanent hash is used only at exactly 64 characters, and an
    // empty or wrong proof is invalid.
    const Case cases[] = {
        {"trusted needs no proof", "trusted", "", std::nullopt, ProofResult::trusted},
        {"session password", "session", withSession, permanentHash, ProofResult::session},
        {"permanent password", "permanent", withPermanent, permanentHash, ProofResult::permanent},
        {"kind does not pick the check", "session", withPermanent, permanentHash, ProofResult::permanent},
        {"hash in upper case", "permanent", withPermanent, upperHash, ProofResult::permanent},
        {"no permanent hash", "permanent", withPermanent, std::nullopt, ProofResult::invalid},
        {"hash of 63 characters ignored", "permanent", withPermanent, permanentHash.substr(1), ProofResult::invalid},
        {"hash of 65 characters ignored", "permanent", withPermanent, permanentHash + "0", ProofResult::invalid},
        {"wrong password", "session", proofWith("abc235"), permanentHash, ProofResult::invalid},
        {"empty proof", "session", "", permanentHash, ProofResult::invalid},
    };
    for (const Case& c : cases) {
        // The two ids go in the order proof() took them; the session password is the same for
        // every case.
        IncomingProof request{c.kind, nonce64, c.proof, "123456789", "987654321", session, std::nullopt};
        // The permanent hash is set only when the case has one.
        if (c.hash) request.permanentPasswordHash = *c.hash;
        EXPECT_EQ(crypto.checkRequest(request), c.expected) << c.name;
    }

    // A bad Base64 nonce or proof is an error for the caller, not an invalid proof.
    EXPECT_THROW(crypto.checkRequest({"session", "%%%", withSession, "123456789", "987654321", session, {}}),
                 FormatError);
    // A one-character proof is not valid Base64 and throws rather than returning invalid.
    EXPECT_THROW(crypto.checkRequest({"session", nonce64, "A", "123456789", "987654321", session, {}}), FormatError);
}

TEST(CryptoService, SessionKeyIsSharedAndDirectionsDiffer)
{
    // Controller 123456789 (Alice) and host 987654321 (Bob). Key computed independently from the RFC 7748
    // shared secret: HKDF-SHA-256(secret, salt = nonce, info = "halcyonlink-v1-session123456789987654321").
    SessionCipher controller =
        crypto.deriveSessionCipher(true, alice(), "123456789", "987654321", bob().publicKey, nonce);
    SessionCipher host = crypto.deriveSessionCipher(false, bob(), "987654321", "123456789", alice().publicKey, nonce);
    // The controller sends in direction 0, the host in direction 1.
    EXPECT_EQ(controller.direction(), 0u);
    EXPECT_EQ(host.direction(), 1u);

    // A cipher built directly from the independently computed key with direction 1 reads the
    // controller's message just as the host does.
    SessionCipher expected(hex("ce54630550e3343021ad0a3a3dbcf885b654526b678449e6e7297512c14c9d8b"), 1);
    const Bytes first = controller.encryptText("hello host");
    // The first 12 bytes are the nonce: all zero for the controller's first message.
    EXPECT_EQ(crypto::toHex(ByteView(first).first(12)), "000000000000000000000000");
    EXPECT_EQ(expected.decryptText(first), "hello host");
    EXPECT_EQ(host.decryptText(first), "hello host");
    const Bytes reply = host.encryptText("hello controller");
    // The host's first nonce ends in 1, so the two sides' first nonces differ under the shared
    // key.
    EXPECT_EQ(crypto::toHex(ByteView(reply).first(12)), "000000000000000000000001");
    EXPECT_EQ(controller.decryptText(reply), "hello controller");

    // Another nonce gives another key.
    Bytes otherNonce = nonce;
    otherNonce[0] ^= 1;
    SessionCipher stranger =
        crypto.deriveSessionCipher(false, bob(), "987654321", "123456789", alice().publicKey, otherNonce);
    // A key derived with another nonce cannot authenticate the controller's message.
    EXPECT_THROW(stranger.decrypt(first), AuthenticationError);
    // An all-zero peer key is refused with the same runtime error as x25519 itself.
    EXPECT_THROW(crypto.deriveSessionCipher(true, alice(), "1", "2", Bytes(32, 0), nonce), std::runtime_error);
}

TEST(CryptoService, Fingerprints)
{
    // Computed independently from SHA-256 of the two RFC 7748 public keys.
    EXPECT_EQ(crypto.fingerprint(alice().publicKey, bob().publicKey), "9266 3377 4525 8702 9270 9200 8701 0026");
    // Swapping the two keys gives a different fingerprint, so argument order matters.
    EXPECT_EQ(crypto.fingerprint(bob().publicKey, alice().publicKey), "8080 1935 4454 8056 9722 1828 6552 7782");
    // Eight groups of four digits and seven spaces make 39 characters.
    EXPECT_EQ(crypto.fingerprint(alice().publicKey, bob().publicKey).size(), 39u);

    EXPECT_EQ(crypto.sha256Hex(text("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // SHA-256 of "pv-fp-v1linux0123abcd".
    EXPECT_EQ(crypto.hardwareFingerprint("linux", "0123abcd"),
              "34fa0acc27d05d9cd81c0fd2b46aaa3883c8c21b671e77b73939909ce8434c22");
}

}  // namespace
}  // namespace pv
