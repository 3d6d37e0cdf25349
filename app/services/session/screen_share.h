#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/services/session/quality_mode.h"
#include "app/services/webrtc/bitrate_adapter.h"
#include "app/services/webrtc/link_feedback_reader.h"
#include "app/services/webrtc/rtc_types.h"

#include <chrono>

#include <cstdint>
#include <memory>
#include <optional>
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
    // A quality mode asked for by the controller. A mode of another frame rate captures the screen
    // again at that rate.
    void setQuality(QualityMode mode);
    // One poll of the connection's statistics: the receiver's reports move the video's bitrate, then
    // frame rate and resolution, within the mode's range (webrtcbin has no congestion control).
    void adapt(const std::vector<StatsReport>& reports, std::chrono::microseconds now);
    // Selects the native screen and captures it (ignored out of range or when already selected).
    QCoro::Task<> switchTo(std::int64_t index);
    // Clean-up: the pointer shapes stop; then the capture goes.
    void stopCursorUpdates();
    void stopCapture();

private:
    QCoro::Task<> applyQuality();
    QCoro::Task<> applyTarget(SendTarget target);
    QCoro::Task<> recapture(std::optional<std::string> sourceId, int frameRate, std::uint64_t switchId);
    QCoro::Task<> recaptureAtModeRate();
    void startCursorUpdates(bool separateCursor);

    SessionCore& core_;
    PeerLink& link_;
    ControlChannel& control_;
    std::shared_ptr<MediaStream> stream_;
    std::uint64_t switches_ = 0;                 // the latest switch (of screen or frame rate) wins
    int captureRate_ = 0;                        // frames per second the running capture was asked for
    BitrateAdapter adapter_{BitrateAdapter::Range{}};
    LinkFeedbackReader feedback_;
    CursorShapeSender* cursorSender_ = nullptr;  // child, made on first use
};

}  // namespace pv
