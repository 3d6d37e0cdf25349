/*
 * Implements the service on the shared primitives. Proofs are HMAC-SHA-256 keyed by a SHA-256
 * password hash, so checkRequest tests both a session password it hashes itself and a stored
 * permanent hash through the one proofFromKeyHash path. Fingerprints hash concatenated inputs, and
 * deriveSessionCipher turns an X25519 shared secret into a SessionCipher key. Password hashes,
 * decoded permanent hashes, shared secrets and derived keys are wiped with OPENSSL_cleanse after
 * use.
 */
#include "app/services/crypto/crypto_service.h"

#include "app/services/crypto/crypto_primitives.h"
#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "app/util/secure_random.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>

namespace pv {
namespace {

ByteView view(std::string_view text)
{
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void append(Bytes& out, ByteView part)
{
    out.insert(out.end(), part.begin(), part.end());
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view sessionLabel = "halcyonlink-v1-session";
constexpr std::string_view hardwareLabel = "pv-fp-v1";
constexpr std::string_view trustedKind = "trusted";
constexpr std::size_t permanentHashLength = 64;

}  // namespace

DeviceKeyPair CryptoService::generateDeviceKeyPair() const
{
    crypto::X25519RawPair raw = crypto::x25519Generate();
    return DeviceKeyPair{std::move(raw.privateKey), std::move(raw.publicKey)};
}

Bytes CryptoService::randomNonce() const
{
    return secure_random::bytes(nonceSize);
}

Bytes CryptoService::proof(std::string_view controllerId, std::string_view hostId, ByteView nonce,
                           std::string_view password) const
{
    // The hash is the HMAC key, the same form a stored permanent hash takes, which is why both
    // kinds can share proofFromKeyHash.
    Bytes keyHash = crypto::sha256(view(password));
    Bytes out = proofFromKeyHash(controllerId, hostId, keyHash, nonce);
    OPENSSL_cleanse(keyHash.data(), keyHash.size());
    return out;
}

Bytes CryptoService::proofFromKeyHash(std::string_view controllerId, std::string_view hostId, ByteView keyHash,
                                      ByteView nonce) const
{
    // Nonce, hostId and controllerId are joined with no separators or lengths; both sides must use
    // this order or no proof verifies.
    Bytes message;
    message.reserve(nonce.size() + hostId.size() + controllerId.size());
    append(message, nonce);
    append(message, view(hostId));
    append(message, view(controllerId));
    return crypto::hmacSha256(keyHash, message);
}

bool CryptoService::verifyProof(ByteView proof, std::string_view controllerId, std::string_view hostId, ByteView nonce,
                                std::string_view password) const
{
    return constantTimeEquals(this->proof(controllerId, hostId, nonce, password), proof);
}

ProofResult CryptoService::checkRequest(const IncomingProof& request) const
{
    // A trusted request returns before any Base64 is decoded, so its proof fields never cause a
    // FormatError.
    if (request.kind == trustedKind) return ProofResult::trusted;
    const Bytes nonce = base64::decode(request.nonceBase64);
    const Bytes proof = base64::decode(request.proofBase64);
    if (verifyProof(proof, request.controllerId, request.hostId, nonce, request.sessionPassword))
        return ProofResult::session;
    if (request.permanentPasswordHash && request.permanentPasswordHash->size() == permanentHashLength) {
        Bytes key = hexToBytes(*request.permanentPasswordHash);
        const bool match =
            constantTimeEquals(proofFromKeyHash(request.controllerId, request.hostId, key, nonce), proof);
        OPENSSL_cleanse(key.data(), key.size());
        if (match) return ProofResult::permanent;
    }
    return ProofResult::invalid;
}

bool CryptoService::constantTimeEquals(ByteView a, ByteView b)
{
    if (a.size() != b.size()) return false;
    // Every byte pair is XORed into diff, so the loop always runs the full length whatever the
    // first mismatch; diff stays 0 only when all bytes agree.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

Bytes CryptoService::hexToBytes(std::string_view text)
{
    // Example: "0aF3" gives 0x0A then 0xF3; for "abc" out has one byte and the 'c' is never read.
    Bytes out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) throw FormatError("invalid hex digit");
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::string CryptoService::sha256Hex(ByteView bytes) const
{
    return crypto::toHex(crypto::sha256(bytes));
}

std::string CryptoService::fingerprint(ByteView controllerPublicKey, ByteView hostPublicKey) const
{
    Bytes both(controllerPublicKey.begin(), controllerPublicKey.end());
    append(both, hostPublicKey);
    const Bytes h = crypto::sha256(both);
    std::string out;
    // The first 16 hash bytes make eight big-endian 16-bit words, each taken modulo 10000 and
    // zero-padded: bytes 0xAB 0xCD give 43981, shown as "3981".
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned word = h[2 * i] * 256u + h[2 * i + 1];
        char group[5];
        std::snprintf(group, sizeof group, "%04u", word % 10000);
        if (i > 0) out += ' ';
        out += group;
    }
    return out;
}

std::string CryptoService::hardwareFingerprint(std::string_view platform, std::string_view machineId) const
{
    std::string text(hardwareLabel);
    text.append(platform);
    text.append(machineId);
    return sha256Hex(view(text));
}

SessionCipher CryptoService::deriveSessionCipher(bool isController, const DeviceKeyPair& keyPair,
                                                 std::string_view localId, std::string_view remoteId,
                                                 ByteView remotePublicKey, ByteView nonce) const
{
    Bytes shared = crypto::x25519(keyPair.privateKey, remotePublicKey);
    // Sorting gives both sides the same info: local "222" with remote "111", and the reverse, both
    // append "111" then "222".
    std::string label(sessionLabel);
    label.append(std::min(localId, remoteId));
    label.append(std::max(localId, remoteId));
    Bytes key = crypto::hkdfSha256(shared, nonce, view(label), ChaCha20Poly1305::keySize);
    // The nonce is the HKDF salt, so a new nonce gives a new key from the same device keys; the
    // shared secret, and below the derived key, are wiped once used.
    OPENSSL_cleanse(shared.data(), shared.size());
    SessionCipher cipher(key, isController ? SessionCipher::controllerDirection : SessionCipher::hostDirection);
    OPENSSL_cleanse(key.data(), key.size());
    return cipher;
}

}  // namespace pv
