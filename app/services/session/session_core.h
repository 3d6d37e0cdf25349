#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before Qt's.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include "app/protocol/ice_config.h"
#include "app/services/crypto/session_cipher.h"
#include "app/services/session/session_context.h"
#include "app/services/session/session_state.h"
#include "app/util/bytes.h"

#include <optional>
#include <string>

namespace pv {

class VideoRenderer;

// What the parts of one session share: the services, who this device is, the state the screens read
// and the session key; and the engine's own operations that the parts call (the state changed, the
// phase, the end). SessionEngine is the implementation; every part holds a reference and is owned by
// the engine, so it never outlives it. Main thread only.
class SessionCore {
public:
    SessionCore(SessionServices services, SessionIdentity identity, SessionOptions options, SessionRole role);

    SessionServices services;
    SessionIdentity identity;
    SessionOptions options;
    SessionState state;
    std::optional<SessionCipher> cipher;  // from the key agreement until the clean-up
    bool disposed = false;                // no state change and no signal any more

    // Disposed, or in a final phase: nothing more is injected, offered or published.
    bool over() const { return disposed || isFinal(state.phase); }
    SessionCipher* key() { return cipher ? &*cipher : nullptr; }
    // A debug-log line with the engine's prefix.
    void log(const std::string& line) const;
    // The ICE servers of the service's last registration, or the configured default.
    IceConfig currentIceConfig() const;
    // The session key from the X25519 agreement with the other side, and the fingerprint both show.
    void deriveKey(bool isController, const Bytes& remotePublicKey, const Bytes& nonce);

    // Starts taking the signaling messages of this session's request (state.requestId).
    virtual void listen() = 0;
    // The state changed (no signal after dispose).
    virtual void notify() = 0;
    // Every phase change goes through here; a final phase is never left.
    virtual void setPhase(SessionPhase phase) = 0;
    // See SessionEngine::end. The other side is told unless notifyRemote is false.
    virtual QCoro::Task<> end(std::string reason, bool notifyRemote) = 0;
    // Fails the session with this reason (also the error code when none is set yet) and cleans up.
    virtual void fail(const std::string& reason) = 0;
    // A short notice or a screenshot for the listeners (nothing after dispose).
    virtual void publish(const QString& event) = 0;
    virtual void publishScreenshot(const QByteArray& png) = 0;
    // The pictures the engine shows: the host's screen, the controller's camera; made on first use.
    virtual VideoRenderer& remoteRenderer() = 0;
    virtual VideoRenderer& cameraRenderer() = 0;

protected:
    ~SessionCore() = default;
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;
};

}  // namespace pv
