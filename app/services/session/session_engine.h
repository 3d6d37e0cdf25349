#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/engine/clock.h"
#include "app/engine/completion.h"
#include "app/protocol/answer_message.h"
#include "app/protocol/error_message.h"
#include "app/protocol/incoming_message.h"
#include "app/protocol/sdp_message.h"
#include "app/services/crypto/proof_result.h"
#include "app/services/crypto/session_cipher.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/clipboard_sync.h"
#include "app/services/session/coalescing_mover.h"
#include "app/services/session/control_framing.h"
#include "app/services/session/controller_side.h"
#include "app/services/session/host_input_log.h"
#include "app/services/session/local_media.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/screenshot_parts.h"
#include "app/services/session/session_context.h"
#include "app/services/session/session_core.h"
#include "app/services/session/session_state.h"
#include "app/services/session/session_stats_calculator.h"
#include "app/services/session/statistics_poller.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/services/webrtc/video_renderer.h"
#include "app/util/json.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

class ControlChannel;
class FileTransferService;
class HostSide;
class ScreenShare;
class SessionSide;
class SignalingMessage;

// One remote session seen from one side: the signaling handshake, the peer connection with its
// "control", "files" and "stats" channels, the session key, the encrypted control protocol in both
// directions and the orderly end. The application controller creates one per session and side,
// watches it (changed() after every state change) and finally disposes it.
//
// Main thread only. The services outlive the engine. The engine may be destroyed at any time, also
// while one of its operations waits: every wait re-checks that the engine still exists. The one
// exception: a listener must not delete the engine synchronously from one of its signals (changed,
// phaseChanged, …), because the engine goes on after emitting (an end still cleans up); call
// dispose() there if needed and delete the engine with deleteLater() or from a later event.
// Final phases (ended, failed) are never left; after dispose() the state no longer changes and no
// signal is emitted.
//
// Inside, the engine is the front of small parts that share its state (SessionCore): the peer link
// (connection, channels, ICE, grace, control watch), the control channel (framing and a dispatch
// table), one side (HostSide or ControllerSide, with what the roles do differently), the host's
// screen share or the controller's local media, and the statistics poller. The engine owns the
// state, the phase, the end and the clean-up.
class SessionEngine final : public QObject, private SessionCore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEngine)
public:
    static constexpr std::chrono::seconds answerWait = ControllerSide::answerWait;  // the host's 60 s plus 5 s
    static constexpr std::chrono::seconds reconnectGrace = PeerLink::reconnectGrace;
    static constexpr std::chrono::seconds controlWatchDelay = PeerLink::controlWatchDelay;
    static constexpr std::chrono::seconds linkTokenWait = ControllerSide::linkTokenWait;
    static constexpr std::chrono::seconds statisticsInterval = StatisticsPoller::interval;
    // How long a renegotiation waits for the host's answer before the next one may start.
    static constexpr std::chrono::seconds renegotiationWait = LocalMedia::renegotiationWait;

    // No I/O.
    SessionEngine(SessionServices services, SessionIdentity identity, SessionRole role, SessionOptions options = {},
                  QObject* parent = nullptr);
    ~SessionEngine() override;

    const SessionState& state() const { return SessionCore::state; }
    SessionRole role() const { return SessionCore::state.role; }
    SessionPhase phase() const { return SessionCore::state.phase; }
    bool canControl() const { return SessionCore::state.canControl(); }
    bool controlUnavailable() const { return SessionCore::state.controlUnavailable(); }
    std::chrono::microseconds elapsed() const { return SessionCore::state.elapsed(services.clock.now()); }
    // The host's screen (controller) and the controller's camera (host); made on first use.
    VideoRenderer& remoteRenderer() override;
    VideoRenderer& cameraRenderer() override;

    // Controller handshake: request, answer (65 s at most), key, peer connection, offer. Completes once
    // the offer is sent or the engine failed (offline, timeout, signaling error, refusal); other errors
    // (an unusable key in the answer, a WebRTC failure) propagate. authKind: "session" or "trusted".
    QCoro::Task<> startAsClient(std::string authKind, std::string hostId, std::string password,
                                std::vector<SessionRight> rights);
    // Host side after the request was accepted: key, peer connection, screen capture, answer. A capture
    // that cannot start refuses the request with "busy" and fails with "capture_failed". A bad key or
    // nonce in the request propagates.
    QCoro::Task<> startAsHost(IncomingMessage incoming, std::vector<SessionRight> grantedRights);
    // The request's proof, checked with this device as host. Bad Base64 throws FormatError.
    ProofResult verifyIncoming(const IncomingMessage& incoming, std::optional<std::string> permanentPasswordHash,
                               const std::string& sessionPassword) const;
    // Answers the request with a refusal.
    void refuse(const IncomingMessage& incoming, const std::string& reason);

    // Orderly end: tells the other side (control "end", then signaling "bye") unless told not to, then
    // cleans up. Does nothing once the phase is final.
    QCoro::Task<> end(std::string reason, bool notifyRemote = true) override;
    // Cleans up, releases the renderers and stops notifying. Idempotent.
    void dispose();

    // Control messages, both roles: encrypted and sent when the channel is open and the key exists,
    // otherwise dropped silently.
    void sendControl(const Json& message);
    void sendChat(const std::string& text);
    void markChatRead();

    // Controller input: each sends only while canControl(). Coordinates are fractions (0–1) of the
    // host picture.
    void mouseMove(double x, double y);
    void mouseButton(MouseButton button, bool down, double x, double y);
    void wheel(double x, double y, double dx, double dy);
    void key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down);
    void keyCombo(const std::string& name);
    // Only this side's choice; the host keeps honouring the rights it granted.
    void setViewOnly(bool value);
    // The answer comes as screenshotReceived().
    void requestScreenshot();
    // Controller: asks the host for a quality mode / another of its screens (state().screens).
    void setQuality(QualityMode mode);
    void selectScreen(std::int64_t index);
    // Controller side of device linking: the host's device token, or none (refused, or no answer while the host's user decides).
    QCoro::Task<std::optional<std::string>> requestLinkToken();
    void notifyLinked();
    // A notice from outside the session about it ("linked_host", "link_refused"), for its screen.
    void publishEvent(const QString& text)
    {
        if (!disposed) emit sessionEvent(text);
    }

    // Controller camera and microphone: each call turns it on or off and renegotiates. None on success,
    // else "not_connected", "no_camera" / "no_microphone" or "media_failed". A call made while the
    // previous one of the same device still runs changes nothing.
    QCoro::Task<std::optional<std::string>> toggleCamera();
    QCoro::Task<std::optional<std::string>> toggleMicrophone();
    // Recording cannot start on this platform: "not_allowed" without the record right, "no_video"
    // while no remote video arrives, else "unsupported_platform".
    QCoro::Task<std::optional<std::string>> toggleRecording(std::string path);
    // Controller: asks the host to cover its monitors (or uncover them).
    void setPrivacy(bool on);
    // File transfer: the session's service once both the "files" channel and the key exist, null
    // before and again after the clean-up (so hold it in a QPointer across waits). Only a host whose
    // granted rights include files serves the other side's listings and transfers.
    FileTransferService* files() const { return fileTransfer_.get(); }

signals:
    void changed();
    void phaseChanged(pv::SessionPhase phase);
    // Short notices: "clipboard", "link_token_sent", "linked_by_peer", "recording_on", "recording_off",
    // "transfer_done" (a file this side received is complete).
    void sessionEvent(const QString& text);
    // A screenshot of the host, as PNG.
    void screenshotReceived(const QByteArray& png);

private:
    // The engine's own operations its parts call (SessionCore).
    void listen() override;
    void notify() override;
    void setPhase(SessionPhase phase) override;
    void fail(const std::string& reason) override;
    void publish(const QString& event) override;
    void publishScreenshot(const QByteArray& png) override;

    void stopListening();
    void onSignalingMessage(const SignalingMessage& message);
    QCoro::Task<> cleanUp();
    void abandonWaits();
    // The file-transfer service, made once the "files" channel and the key exist.
    void attachFileTransfer();
    void detachFileTransfer();

    QMetaObject::Connection signalingConnection_;
    VideoRenderer* remoteRenderer_ = nullptr;  // children, made on first use
    VideoRenderer* cameraRenderer_ = nullptr;

    // The parts, in the order they are made (and the reverse of the order they go).
    std::unique_ptr<ControlChannel> control_;
    std::unique_ptr<PeerLink> peer_;
    std::unique_ptr<StatisticsPoller> statistics_;
    std::unique_ptr<ScreenShare> screen_;  // host
    std::unique_ptr<LocalMedia> media_;    // controller
    std::unique_ptr<SessionSide> side_;    // the role: one of these two
    HostSide* host_ = nullptr;
    ControllerSide* controller_ = nullptr;

    // Disposes the service and deletes it once the event loop is back: a service may end the session
    // from inside one of its own calls (a listener of "transfer_done").
    struct DisposeLater {
        void operator()(FileTransferService* service) const;
    };
    std::unique_ptr<FileTransferService, DisposeLater> fileTransfer_;
};

}  // namespace pv
