#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/models/session_right.h"
#include "app/protocol/incoming_message.h"
#include "app/services/crypto/proof_result.h"
#include "app/services/session/coalescing_mover.h"
#include "app/services/session/host_input_log.h"
#include "app/services/session/screenshot_parts.h"
#include "app/services/session/session_side.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

class InputInjector;
class PeerLink;
class ScreenShare;

// The host's role in a session: accepting a request (key, connection, capture, answer) or refusing
// it, and what the host does with the controller's control messages. Input, privacy, input blocking
// and the clipboard obey the rights granted; pointer moves are coalesced; every input message is
// counted for the log; a screenshot goes back in pieces when it does not fit one message; a link
// request is answered with the device token only to a controller that may control.
//
// Main thread only; owned by the host's engine with the parts it uses.
class HostSide final : public SessionSide {
    Q_DISABLE_COPY_MOVE(HostSide)
public:
    HostSide(SessionCore& core, ControlChannel& channel, PeerLink& link, ScreenShare& screen,
             QObject* parent = nullptr);

    // See SessionEngine::startAsHost.
    QCoro::Task<> start(IncomingMessage incoming, std::vector<SessionRight> grantedRights);
    // The request's proof, checked with this device as host; and a refusal. Need no session.
    static ProofResult verify(const SessionCore& core, const IncomingMessage& incoming,
                              std::optional<std::string> permanentPasswordHash, const std::string& sessionPassword);
    static void refuse(SessionCore& core, const IncomingMessage& incoming, const std::string& reason);

    void controlOpened() override;
    void showRemoteVideo(std::shared_ptr<MediaStream> stream) override;
    void remoteVideoRemoved() override;
    bool answersOffers() const override { return true; }
    SessionStatsCalculator::Direction statisticsDirection() const override
    {
        return SessionStatsCalculator::Direction::outbound;
    }
    bool servesFiles() const override;
    void stop() override;
    QCoro::Task<> releaseNative() override;
    void stopMedia() override;

protected:
    std::string endedByPeerReason() const override { return "ended_by_client"; }

private:
    // What the clean-up gives back to the native side.
    struct NativeRelease {
        bool releaseKeys = false;
        bool privacyOff = false;
        bool unblockInput = false;
    };
    static QCoro::Task<> release(InputInjector& input, NativeRelease what);

    void sendState();
    bool mayControl() const;
    QCoro::Task<> onMouseButton(ControlMouseButton m);
    QCoro::Task<> onWheel(ControlWheel m);
    QCoro::Task<> onKey(ControlKey m);
    QCoro::Task<> onKeyCombo(ControlKeyCombo m);
    QCoro::Task<> onClipboard(ControlClipboard m);
    QCoro::Task<> onPrivacy(ControlPrivacy m);
    QCoro::Task<> onBlockInput(ControlBlockInput m);
    QCoro::Task<> onScreenshot();
    QCoro::Task<> onRecord(ControlRecord m);
    QCoro::Task<> onLinkRequest();
    QCoro::Task<> onLinked();

    PeerLink& link_;
    ScreenShare& screen_;
    ScreenshotParts screenshots_;
    CoalescingMover mover_;
    HostInputLog inputLog_;
    bool nativeReleased_ = false;
};

}  // namespace pv
