#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/services/session/quality_mode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pv {

class ControlChannel;
class CursorShapeSender;
class MediaStream;
class PeerLink;
class SessionCore;

// The host's screen in a session: the capture that goes out on the peer connection (the native
// screens paired with the capture's sources, the selected one captured, with system audio when the
// options ask), the quality modes applied to every video sender, switching the captured screen (the
// latest switch wins) and the pointer shapes for a controller that draws the pointer itself.
//
// Main thread only; owned by the host's engine next to the peer link and the control channel.
class ScreenShare final : public QObject {
    Q_DISABLE_COPY_MOVE(ScreenShare)
public:
    ScreenShare(SessionCore& core, PeerLink& link, ControlChannel& control, QObject* parent = nullptr);
    ~ScreenShare() override;

    // Releases held keys, lists the native screens, starts the capture and adds it to the connection.
    // Throws what the capture throws.
    QCoro::Task<> start();
    // A quality mode asked for by the controller.
    void setQuality(QualityMode mode);
    // Selects the native screen and captures it (ignored out of range or when already selected).
    QCoro::Task<> switchTo(std::int64_t index);
    // Clean-up: the pointer shapes stop; then the capture goes.
    void stopCursorUpdates();
    void stopCapture();

private:
    QCoro::Task<> applyQuality();
    QCoro::Task<> recapture(std::string sourceId, std::uint64_t switchId);
    void startCursorUpdates(bool separateCursor);

    SessionCore& core_;
    PeerLink& link_;
    ControlChannel& control_;
    std::shared_ptr<MediaStream> stream_;
    std::uint64_t switches_ = 0;                 // the latest switch wins
    CursorShapeSender* cursorSender_ = nullptr;  // child, made on first use
};

}  // namespace pv
