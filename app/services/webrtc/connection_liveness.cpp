/*
 * Tracks the transport's reported state and adds a silence timeout on top. Once the transport is
 * connected, a periodic check compares the time since the peer was last heard with the disconnect
 * and fail thresholds. A one-shot deadline, started by descriptionsComplete, fails a transport
 * that never connects. setState is the only path to stateChanged, and it never leaves failed or
 * closed, except that failed may still become closed.
 */
#include "app/services/webrtc/connection_liveness.h"

#include <algorithm>

namespace pv {

using namespace std::chrono_literals;

ConnectionLiveness::ConnectionLiveness(Clock& clock, const RtcConfiguration& configuration, QObject* parent)
    : QObject(parent),
      clock_(clock),
      connectTimeout_(configuration.connectTimeout),
      silenceUntilDisconnected_(configuration.silenceUntilDisconnected),
      silenceUntilFailed_(std::max(configuration.silenceUntilFailed, configuration.silenceUntilDisconnected))
{
}

ConnectionLiveness::~ConnectionLiveness() = default;

void ConnectionLiveness::transportStateChanged(PeerConnectionState state)
{
    transport_ = state;
    switch (state) {
        case PeerConnectionState::connected:
            connectDeadline_.reset();
            // The periodic check starts only on the first connect. lastHeard_ is reset only then,
            // so silence before that connect does not count.
            if (!silenceCheck_) {
                lastHeard_ = clock_.now();
                // Four looks per disconnect period keep the detection within a quarter of it.
                const auto period = std::max<std::chrono::milliseconds>(silenceUntilDisconnected_ / 4, 10ms);
                silenceCheck_ = clock_.periodic(period, this, [this] { check(); });
            }
            // Judges the silence at once, so a connect is reported without waiting one check
            // period.
            check();
            break;
        case PeerConnectionState::failed:
        case PeerConnectionState::closed:
            connectDeadline_.reset();
            silenceCheck_.reset();
            setState(state);
            break;
        case PeerConnectionState::disconnected:
            // This disconnect comes from the transport. heardFromPeer cannot undo it, because
            // transport_ is no longer connected.
            setState(state);
            break;
        case PeerConnectionState::newState:
        case PeerConnectionState::connecting:
            // A transport going back to checking after it was connected is still "disconnected".
            if (state_ != PeerConnectionState::connected && state_ != PeerConnectionState::disconnected)
                setState(state);
            break;
    }
}

void ConnectionLiveness::descriptionsComplete()
{
    // Starts the deadline once: not while one runs, not once the silence check exists (the
    // transport has connected), and not in a final state.
    if (connectDeadline_ || silenceCheck_ || state_ == PeerConnectionState::failed ||
        state_ == PeerConnectionState::closed)
        return;
    // Timers are stopped, never deleted, from their own callbacks.
    connectDeadline_ = clock_.singleShot(connectTimeout_, this, [this] {
        if (transport_ != PeerConnectionState::connected) setState(PeerConnectionState::failed);
    });
}

void ConnectionLiveness::heardFromPeer()
{
    lastHeard_ = clock_.now();
    // Traffic undoes only a disconnect derived from silence, while the transport still says
    // connected.
    if (transport_ == PeerConnectionState::connected && state_ == PeerConnectionState::disconnected)
        setState(PeerConnectionState::connected);
}

void ConnectionLiveness::check()
{
    if (transport_ != PeerConnectionState::connected) return;
    const auto silence = clock_.now() - lastHeard_;
    if (silence >= silenceUntilFailed_) {
        // The periodic timer is stopped, not deleted, since this runs from its own callback.
        silenceCheck_->stop();
        setState(PeerConnectionState::failed);
    } else if (silence >= silenceUntilDisconnected_) {
        setState(PeerConnectionState::disconnected);
    } else {
        setState(PeerConnectionState::connected);
    }
}

void ConnectionLiveness::setState(PeerConnectionState state)
{
    if (state == state_) return;
    // closed is final; failed may only move on to closed.
    if (state_ == PeerConnectionState::closed) return;
    if (state_ == PeerConnectionState::failed && state != PeerConnectionState::closed) return;
    state_ = state;
    emit stateChanged(state);
}

}  // namespace pv
