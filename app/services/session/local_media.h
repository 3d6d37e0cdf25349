#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/completion.h"
#include "app/services/webrtc/rtc_types.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace pv {

class MediaStream;
class PeerLink;
class RtpSender;
class SessionCore;

// The controller's own camera and microphone in a session, and the renegotiation each change needs:
// one offer at a time (the session's first one included), and a change made while an offer is out
// is offered once the host answered it (or after 10 s without answer).
//
// Main thread only; owned by the controller's engine next to the peer link.
class LocalMedia final : public QObject {
    Q_DISABLE_COPY_MOVE(LocalMedia)
public:
    // How long a renegotiation waits for the host's answer before the next one may start.
    static constexpr std::chrono::seconds renegotiationWait{10};

    LocalMedia(SessionCore& core, PeerLink& link, QObject* parent = nullptr);

    // Turns the device on or off and renegotiates. None on success, else "not_connected",
    // "no_camera" / "no_microphone" or "media_failed". A call made while the previous one of the same
    // device still runs changes nothing.
    QCoro::Task<std::optional<std::string>> toggle(MediaKind kind);
    // The host's answer to an offer was applied (or failed, or will never come): the next may go.
    void answerSettled();
    // Clean-up: both devices stop and leave the connection.
    void stop();

private:
    struct Device {
        std::shared_ptr<MediaStream> stream;
        std::shared_ptr<RtpSender> sender;
        bool toggling = false;
    };
    void remove(Device& device);
    QCoro::Task<> renegotiate();

    SessionCore& core_;
    PeerLink& link_;
    Device camera_, microphone_;
    bool answerApplied_ = false;  // the host answered the session's first offer
    bool renegotiating_ = false;
    bool renegotiateAgain_ = false;  // a change came while an offer was out
    std::optional<Completion<bool>> renegotiationAnswer_;
};

}  // namespace pv
