#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/protocol/control_messages.h"
#include "app/services/session/session_stats_calculator.h"

#include <memory>
#include <string>

namespace pv {

class ClipboardSync;
class ControlChannel;
class MediaStream;
class MediaStreamTrack;
class SessionCore;

// One role of a session (HostSide or ControllerSide): everything the two roles do differently, and
// what both do alike on the control channel (chat, clipboard, the other side's "end"). The engine
// holds one and asks it at the points where the roles part; the peer link asks it too.
//
// Main thread only; owned by the engine, with the control channel it registers its handlers on.
class SessionSide : public QObject {
    Q_DISABLE_COPY_MOVE(SessionSide)
public:
    ~SessionSide() override;

    // ---- what the peer link and the engine ask of the role ----
    // The control channel opened: the host sends its state, the controller says hello.
    virtual void controlOpened() = 0;
    // A remote video stream arrived: the host shows the controller's camera, the controller the host's
    // screen. And its video track went (the host drops the camera picture).
    virtual void showRemoteVideo(std::shared_ptr<MediaStream> stream) = 0;
    virtual void remoteVideoRemoved() {}
    // Whether this side asks for an ICE restart when the connection drops (the controller).
    virtual bool restartsIce() const { return false; }
    // Whether this side answers the other side's offers (the host).
    virtual bool answersOffers() const { return false; }
    // The direction whose media this side measures; outbound also sends the figures on "stats".
    virtual SessionStatsCalculator::Direction statisticsDirection() const = 0;
    // Whether this side serves file listings and transfers (a host granted files).
    virtual bool servesFiles() const { return false; }
    // Clean-up, in this order: stop what polls and sends, give back what the native side holds (once,
    // whichever clean-up comes first; the task needs nothing of this side), end the waits, stop media.
    virtual void stop();
    virtual QCoro::Task<> releaseNative();
    virtual void abandonWaits() {}
    virtual void stopMedia() {}

    // ---- both roles ----
    void startClipboardSync();
    void sendChat(const std::string& text);
    void markChatRead();

protected:
    SessionSide(SessionCore& core, ControlChannel& control, QObject* parent);

    // Only the controller counts unread chat lines.
    virtual bool countsUnreadChat() const { return false; }
    // What the other side's "end" becomes here: "ended_by_client" on the host, "ended_by_host" on the
    // controller.
    virtual std::string endedByPeerReason() const = 0;

    void appendChat(std::string text, bool mine);
    QCoro::Task<> applyRemoteClipboard(std::string text);

    SessionCore& core_;
    ControlChannel& control_;

private:
    void sendClipboard(const std::string& text);
    QCoro::Task<> onChat(ControlChat message);
    QCoro::Task<> onEnd(ControlEnd message);

    ClipboardSync* clipboardSync_;  // child
};

}  // namespace pv
