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
#include "app/services/session/host_input_log.h"
#include "app/services/session/screenshot_parts.h"
#include "app/services/session/session_context.h"
#include "app/services/session/session_state.h"
#include "app/services/session/session_stats_calculator.h"
#include "app/services/webrtc/peer_connection.h"
#include "app/services/webrtc/video_renderer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

class CursorShapeSender;
class FileTransferService;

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
class SessionEngine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEngine)
public:
    static constexpr std::chrono::seconds answerWait{65};  // the host's 60 s plus 5 s of slack
    static constexpr std::chrono::seconds reconnectGrace{30};
    static constexpr std::chrono::seconds controlWatchDelay{3};
    static constexpr std::chrono::seconds linkTokenWait{10};
    static constexpr std::chrono::seconds statisticsInterval{1};
    // How long a renegotiation waits for the host's answer before the next one may start.
    static constexpr std::chrono::seconds renegotiationWait{10};

    // No I/O.
    SessionEngine(SessionServices services, SessionIdentity identity, SessionRole role, SessionOptions options = {},
                  QObject* parent = nullptr);
    ~SessionEngine() override;

    const SessionState& state() const { return state_; }
    SessionRole role() const { return state_.role; }
    SessionPhase phase() const { return state_.phase; }
    bool canControl() const { return state_.canControl(); }
    bool controlUnavailable() const { return state_.controlUnavailable(); }
    std::chrono::microseconds elapsed() const { return state_.elapsed(s_.clock.now()); }
    // The host's screen (controller) and the controller's camera (host); made on first use.
    VideoRenderer& remoteRenderer();
    VideoRenderer& cameraRenderer();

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
    QCoro::Task<> end(std::string reason, bool notifyRemote = true);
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
    // Controller side of device linking: the host's device token, or none (refused, or no answer in 10 s).
    QCoro::Task<std::optional<std::string>> requestLinkToken();
    void notifyLinked();
    // A notice from outside the session about it ("linked_host", "link_refused"), for its screen.
    void publishEvent(const QString& text)
    {
        if (!disposed_) emit sessionEvent(text);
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
    // What the pending answer wait ends with; neither value: abandoned (engine ended or disposed).
    struct AnswerOutcome {
        std::optional<AnswerMessage> answer;
        std::optional<ErrorMessage> error;
    };
    // What the clean-up asks of the native side.
    struct NativeRelease {
        bool releaseKeys = false;
        bool privacyOff = false;
        bool unblockInput = false;
    };

    // State and phases (session_engine.cpp).
    void setPhase(SessionPhase phase);
    void notify();
    void fail(const std::string& reason);
    QCoro::Task<> cleanUp();
    static QCoro::Task<> releaseNative(InputInjector& input, NativeRelease release);
    void closeTransport();
    void abandonWaits();
    void log(const std::string& line) const;

    // Peer connection and signaling (session_engine_peer.cpp).
    IceConfig currentIceConfig() const;
    void deriveCipher(bool isController);
    void listen();
    void stopListening();
    void onSignalingMessage(const SignalingMessage& message);
    QCoro::Task<> onRemoteDescription(SdpMessage::Description description);
    QCoro::Task<> addRemoteCandidate(IceCandidate candidate);
    void createPeerConnection();
    void onConnectionState(PeerConnectionState state);
    void onTrack(const std::shared_ptr<MediaStreamTrack>& track,
                 const std::vector<std::shared_ptr<MediaStream>>& streams);
    void onDataChannel(std::shared_ptr<DataChannel> channel);
    void wireChannels();
    void onControlState(DataChannelState state);
    void startControlWatch();

    // Control protocol (session_engine_control.cpp, session_engine_host.cpp, session_engine_client.cpp).
    void onControlFrame(const QByteArray& frame);
    QCoro::Task<> dispatchControl(std::string tag, Json message);
    QCoro::Task<> handleHostControl(const std::string& tag, const Json& message);
    QCoro::Task<> handleClientControl(const std::string& tag, const Json& message);
    void handleCursor(const Json& message);
    void sendHostState();
    void sendClipboard(const std::string& text);
    QCoro::Task<> applyRemoteClipboard(std::string text);
    void startClipboardSync();
    void appendChat(std::string text, bool mine);
    QCoro::Task<> answerLinkRequest();

    // The host's screen: capture, quality, screen switching, pointer shape (session_screen.cpp).
    QCoro::Task<> startScreenCapture();
    void setQualityMode(QualityMode mode);
    QCoro::Task<> applyQuality();
    QCoro::Task<> switchScreen(std::int64_t index);
    QCoro::Task<> recaptureScreen(std::string sourceId, std::uint64_t switchId);
    void startCursorUpdates(bool separateCursor);
    void stopCursorUpdates();

    // Statistics poll (session_statistics.cpp) and the controller's own media (session_local_media.cpp).
    void startStatistics();
    void stopStatistics();
    void stopLocalMedia();

    // File transfer (session_files.cpp).
    void attachFileTransfer();
    void detachFileTransfer();

    // Camera, microphone and renegotiation (session_local_media.cpp).
    struct LocalMedia {
        std::shared_ptr<MediaStream> stream;
        std::shared_ptr<RtpSender> sender;
        bool toggling = false;
    };
    QCoro::Task<std::optional<std::string>> toggleLocalMedia(MediaKind kind);
    void removeLocalMedia(LocalMedia& media);
    QCoro::Task<> renegotiate();
    // An answer was applied (or will never come): the next offer may go.
    void renegotiationAnswered();

    // Statistics (session_statistics.cpp).
    QCoro::Task<> pollStatistics();
    void sendStatistics();

    SessionServices s_;
    SessionIdentity identity_;
    SessionOptions options_;
    SessionState state_;
    bool disposed_ = false;

    IceConfig ice_;
    Bytes nonce_;            // the controller's 16-byte nonce
    Bytes remotePublicKey_;  // the other side's X25519 key
    std::optional<SessionCipher> cipher_;
    std::optional<Completion<AnswerOutcome>> pendingAnswer_;
    std::optional<Completion<std::optional<std::string>>> pendingLinkToken_;
    QMetaObject::Connection signalingConnection_;

    std::unique_ptr<PeerConnection> pc_;
    std::shared_ptr<DataChannel> control_, files_, stats_;
    DataChannel* wiredControl_ = nullptr;
    std::shared_ptr<MediaStream> screenStream_;
    // The host's screen (session_screen.cpp).
    std::uint64_t screenSwitches_ = 0;           // the latest switch wins
    CursorShapeSender* cursorSender_ = nullptr;  // child, made on first use
    VideoRenderer* remoteRenderer_ = nullptr;  // children, made on first use
    VideoRenderer* cameraRenderer_ = nullptr;

    ControlFraming framing_;
    ScreenshotParts screenshots_;
    CoalescingMover mover_;
    ClipboardSync* clipboardSync_;  // child
    HostInputLog inputLog_;
    std::unique_ptr<Timer> reconnectTimer_;
    std::unique_ptr<Timer> controlWatch_;
    bool nativeReleased_ = false;

    // Camera, microphone and renegotiation.
    LocalMedia camera_, microphone_;
    bool answerApplied_ = false;  // the host answered the session's first offer
    bool renegotiating_ = false;
    bool renegotiateAgain_ = false;  // a change came while an offer was out
    std::optional<Completion<bool>> renegotiationAnswer_;

    // Statistics.
    std::unique_ptr<Timer> statisticsTimer_;
    SessionStatsCalculator statisticsCalculator_;
    bool statisticsPolling_ = false;
    // File transfer.
    // Disposes the service and deletes it once the event loop is back: a service may end the session
    // from inside one of its own calls (a listener of "transfer_done").
    struct DisposeLater {
        void operator()(FileTransferService* service) const;
    };
    std::unique_ptr<FileTransferService, DisposeLater> fileTransfer_;
};

}  // namespace pv
