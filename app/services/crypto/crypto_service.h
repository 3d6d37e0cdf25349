#pragma once

#include "app/services/crypto/device_key_pair.h"
#include "app/services/crypto/proof_result.h"
#include "app/services/crypto/session_cipher.h"
#include "app/util/bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace pv {

// What the host needs to check one incoming request.
struct IncomingProof {
    std::string_view kind;  // "trusted" carries no proof
    std::string_view nonceBase64;
    std::string_view proofBase64;
    std::string_view controllerId;
    std::string_view hostId;  // this device's own ID
    std::string_view sessionPassword;
    std::optional<std::string_view> permanentPasswordHash;  // lower-case hex SHA-256, when one is set
};

// Every cryptographic rule of the system: device keys, password proofs, fingerprints and the
// derivation of the session cipher. Stateless; every operation is synchronous and thread-safe.
// Library failures throw std::runtime_error.
class CryptoService final {
public:
    static constexpr std::size_t nonceSize = 16;

    DeviceKeyPair generateDeviceKeyPair() const;
    // 16 bytes from the secure random source.
    Bytes randomNonce() const;

    // HMAC-SHA-256(SHA-256(UTF-8 password), nonce ‖ hostId ‖ controllerId).
    Bytes proof(std::string_view controllerId, std::string_view hostId, ByteView nonce,
                std::string_view password) const;
    Bytes proofFromKeyHash(std::string_view controllerId, std::string_view hostId, ByteView keyHash,
                           ByteView nonce) const;
    bool verifyProof(ByteView proof, std::string_view controllerId, std::string_view hostId, ByteView nonce,
                     std::string_view password) const;

    // Checks in this order: kind "trusted"; the session password; the permanent hash (only when it has
    // exactly 64 characters). Bad Base64 (or a 64-character hash that is not hex) throws FormatError.
    ProofResult checkRequest(const IncomingProof& request) const;

    // Length mismatch is false at once; otherwise no early exit.
    static bool constantTimeEquals(ByteView a, ByteView b);
    // One byte per two hex digits of either case; a trailing odd digit is ignored; a non-hex pair
    // throws FormatError.
    static Bytes hexToBytes(std::string_view text);

    // SHA-256 as 64 lower-case hex digits.
    std::string sha256Hex(ByteView bytes) const;
    // Eight space-separated groups of four digits from SHA-256(controller key ‖ host key). Always pass the
    // controller's public key first, so both sides show the same text.
    std::string fingerprint(ByteView controllerPublicKey, ByteView hostPublicKey) const;
    // Lower-case hex SHA-256 of "pv-fp-v1" ‖ platform ‖ machineId.
    std::string hardwareFingerprint(std::string_view platform, std::string_view machineId) const;

    // X25519 with the remote key, then HKDF-SHA-256 with the controller's nonce as salt and
    // "halcyonlink-v1-session" ‖ the two IDs sorted as info. Both sides get the same key; the cipher's
    // direction is 0 on the controller, 1 on the host.
    SessionCipher deriveSessionCipher(bool isController, const DeviceKeyPair& keyPair, std::string_view localId,
                                      std::string_view remoteId, ByteView remotePublicKey, ByteView nonce) const;
};

}  // namespace pv
