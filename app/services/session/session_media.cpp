// Media of a session: the host's screen capture, and the places where quality, screen sources, the
// pointer shape, statistics, camera, microphone and file transfer attach.
#include "app/services/session/session_engine.h"

#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {

QCoro::Task<> SessionEngine::startScreenCapture()
{
    QPointer<SessionEngine> self(this);
    InputInjector& input = s_.input;
    MediaDevices& devices = s_.rtc.mediaDevices();

    co_await input.releaseAll();
    if (!self) co_return;

    std::vector<ScreenInfo> screens = co_await input.listScreens();
    if (!self) co_return;
    if (screens.empty()) {
        // Without the native service, the capture's own list of screens.
        try {
            const std::vector<DesktopSource> sources = co_await devices.desktopSources();
            if (!self) co_return;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                screens.push_back(ScreenInfo{.index = static_cast<std::int64_t>(i),
                                             .name = sources[i].name,
                                             .width = 0,
                                             .height = 0,
                                             .primary = i == 0,
                                             .sourceId = sources[i].id});
            }
        } catch (const std::exception& e) {
            if (!self) co_return;
            log(std::string("desktopCapturer unavailable: ") + e.what());
        }
    }
    state_.screens = std::move(screens);

    const int frameRate = state_.quality == QualityMode::fluid ? 60 : 30;
    // With control, the controller draws the pointer from its shapes and the video leaves it out.
    bool separateCursor = false;
    if (state_.hasRight(SessionRight::control)) {
        const std::optional<MethodValue::Map> cursor = co_await input.cursorImage(-1);
        if (!self) co_return;
        separateCursor = cursor.has_value();
    }
    Json video{{"mandatory", Json{{"frameRate", frameRate}}}};
    if (separateCursor) video["cursor"] = "never";
    const Json constraints{{"video", video}, {"audio", options_.audioEnabled}};

    std::shared_ptr<MediaStream> stream =
        co_await devices.getDisplayMedia(DisplayMediaConstraints::fromJson(constraints));
    if (!self || !pc_) {
        if (stream) stream->dispose();
        co_return;
    }
    screenStream_ = stream;
    for (const auto& track : stream->tracks()) pc_->addTrack(track, stream);
    co_await applyQuality();
    if (!self) co_return;
    stopCursorUpdates();
    startCursorUpdates(separateCursor);
}

void SessionEngine::setQualityMode(QualityMode mode)
{
    state_.quality = mode;
    applyQuality();
    notify();
}

QCoro::Task<> SessionEngine::applyQuality()
{
    // Where the encoder settings of the quality mode are applied to the video senders.
    co_return;
}

QCoro::Task<> SessionEngine::switchScreen(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(state_.screens.size()) || index == state_.screenIndex)
        co_return;
    QPointer<SessionEngine> self(this);
    state_.screenIndex = index;
    co_await s_.input.selectScreen(index);
    // Where a screen that carries a capture source gets captured instead of the current one.
    if (self) notify();
}

void SessionEngine::startCursorUpdates(bool /*separateCursor*/)
{
    // Where the 50 ms poll of the pointer shape starts when the video leaves the pointer out.
}

void SessionEngine::stopCursorUpdates() {}

void SessionEngine::startStatistics()
{
    // Where the once-per-second statistics poll starts (and restarts).
}

void SessionEngine::stopStatistics() {}

void SessionEngine::stopLocalMedia()
{
    // Where the controller's camera and microphone streams stop and their senders are forgotten.
    state_.cameraOn = false;
    state_.microphoneOn = false;
}

void SessionEngine::attachFileTransfer()
{
    // Where the file-transfer service is created once both the files channel and the cipher exist:
    // serving allowed when the rights include files, the channel, the cipher's decrypt and encrypt,
    // and sessionEvent() for its notices.
    fileTransferAttached_ = true;
}

void SessionEngine::detachFileTransfer()
{
    fileTransferAttached_ = false;
}

}  // namespace pv
