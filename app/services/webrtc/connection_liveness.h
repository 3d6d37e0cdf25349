#pragma once

#include <QObject>

#include "app/engine/clock.h"
#include "app/services/webrtc/rtc_types.h"

#include <memory>

namespace pv {

// The connection state a peer connection reports: the ICE/DTLS transport's own state, corrected for
// what the transport does not notice. A transport that says "connected" while nothing has been
// heard from the peer for a while becomes "disconnected", then "failed"; one that never connects
// after both descriptions were set becomes "failed". "failed" and "closed" are final. Main thread.
class ConnectionLiveness final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionLiveness)
public:
    ConnectionLiveness(Clock& clock, const RtcConfiguration& configuration, QObject* parent = nullptr);
    ~ConnectionLiveness() override;

    PeerConnectionState state() const { return state_; }

    // The transport's state (new, connecting, connected, failed, closed).
    void transportStateChanged(PeerConnectionState state);
    // Local and remote descriptions are both set: the connect deadline starts (once).
    void descriptionsComplete();
    // Anything arrived from the peer.
    void heardFromPeer();

signals:
    void stateChanged(pv::PeerConnectionState state);

private:
    void check();
    void setState(PeerConnectionState state);

    Clock& clock_;
    std::chrono::milliseconds connectTimeout_, silenceUntilDisconnected_, silenceUntilFailed_;
    PeerConnectionState transport_ = PeerConnectionState::newState;
    PeerConnectionState state_ = PeerConnectionState::newState;
    DateTime lastHeard_;
    std::unique_ptr<Timer> connectDeadline_;
    std::unique_ptr<Timer> silenceCheck_;
};

}  // namespace pv
