#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/clock.h"
#include "app/protocol/ice_config.h"
#include "app/protocol/sdp_message.h"
#include "app/services/webrtc/peer_connection.h"

#include <chrono>
#include <memory>

namespace pv {

class ControlChannel;
class SessionCore;
class SessionSide;

// The peer connection of a session and what hangs on it: the three channels ("control" goes to the
// control channel, "files" and "stats" are kept for their users), the ICE candidates both ways, the
// descriptions from the other side (a side that answers offers answers them, every later one too),
// the connection states with the 30-s reconnect grace, and the 3-s watch on the control channel once
// connected.
//
// Main thread only. Owned by the engine; destroying it destroys the connection without waiting.
class PeerLink final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeerLink)
public:
    static constexpr std::chrono::seconds reconnectGrace{30};
    static constexpr std::chrono::seconds controlWatchDelay{3};

    PeerLink(SessionCore& core, ControlChannel& control, QObject* parent = nullptr);
    ~PeerLink() override;

    // The role's answers to what differs (restart ICE, answer offers, which picture a track feeds).
    // Must be set before create().
    void setSide(SessionSide& side) { side_ = &side; }

    // Makes the peer connection with these ICE servers (and the remote renderer first). Throws RtcError.
    void create(const IceConfig& ice);
    // The connection, or null before create() and after close().
    PeerConnection* connection() const { return pc_.get(); }
    // The offering side's three channels and its two receive-only transceivers.
    void createChannels();
    std::shared_ptr<DataChannel> filesChannel() const { return files_; }
    DataChannel* statsChannel() const { return stats_.get(); }

    // Sends a description of this side to the other one, H.264 first.
    void sendDescription(const SessionDescription& description);
    // What the other side sent through signaling.
    QCoro::Task<> applyRemoteDescription(SdpMessage::Description description);
    QCoro::Task<> addRemoteCandidate(IceCandidate candidate);

    // Clean-up: the grace and the watch stop; the channels close in order (control, files, stats; an
    // error skips the rest) and are forgotten; then the connection closes and goes.
    void stopTimers();
    void closeChannels();
    QCoro::Task<> close();
    // Destroys the connection at once (the engine is going): closing it does not wait.
    void dropConnection();

signals:
    // The connection is up (first time, or back within the grace).
    void connected();
    // A channel arrived or was made; the files channel may now be usable.
    void channelsChanged();
    // An answer of the other side was applied, or failed: the next offer may go.
    void remoteAnswerSettled();

private:
    void onConnectionState(PeerConnectionState state);
    void onDataChannel(std::shared_ptr<DataChannel> channel);
    void wireChannels();
    void startControlWatch();

    SessionCore& core_;
    ControlChannel& control_;
    SessionSide* side_ = nullptr;
    std::unique_ptr<PeerConnection> pc_;
    std::shared_ptr<DataChannel> controlChannel_, files_, stats_;
    std::unique_ptr<Timer> reconnectTimer_;
    std::unique_ptr<Timer> controlWatch_;
};

}  // namespace pv
