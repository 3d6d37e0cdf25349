/*
 * Implements the non-virtual helpers shared by a session's parts: the log prefix, the choice of
 * ICE servers, and deriving the session cipher together with the fingerprint shown to both sides.
 */
#include "app/services/session/session_core.h"

#include "app/engine/debug_log.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/signaling/signaling_link.h"

namespace pv {

SessionCore::SessionCore(SessionServices s, SessionIdentity id, SessionOptions o, SessionRole role)
    : services(s), identity(std::move(id)), options(std::move(o))
{
    state.role = role;
}

void SessionCore::log(const std::string& line) const
{
    debugLog("peraview: " + line);
}

IceConfig SessionCore::currentIceConfig() const
{
    const auto& registered = services.signaling.lastRegistered();
    // The ICE servers from the service's last registration take precedence over the configured
    // default.
    return registered ? registered->ice : options.defaultIce;
}

void SessionCore::deriveKey(bool isController, const Bytes& remotePublicKey, const Bytes& nonce)
{
    cipher.emplace(services.crypto.deriveSessionCipher(isController, identity.keyPair, identity.ownId,
                                                       state.remote.pvId, remotePublicKey, nonce));
    const Bytes& own = identity.keyPair.publicKey;
    // The controller's key always goes first, so both sides compute the fingerprint over the same
    // order and show the same value.
    state.fingerprint = isController ? services.crypto.fingerprint(own, remotePublicKey)
                                     : services.crypto.fingerprint(remotePublicKey, own);
}

}  // namespace pv
