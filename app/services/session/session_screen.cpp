// The host's screen in a session: capture start, the quality modes, switching the captured screen and
// the pointer shape; and the controller's requests for them.
#include "app/services/session/session_engine.h"

#include "app/services/session/cursor_shape_sender.h"
#include "app/services/session/quality_encoding.h"
#include "app/services/session/screen_sources.h"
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
    bool paired = false;
    try {
        const std::vector<DesktopSource> sources = co_await devices.desktopSources();
        if (!self) co_return;
        if (screens.empty()) {
            // Without the native service, the capture's own list of screens.
            for (std::size_t i = 0; i < sources.size(); ++i) {
                screens.push_back(ScreenInfo{.index = static_cast<std::int64_t>(i),
                                             .name = sources[i].name,
                                             .width = 0,
                                             .height = 0,
                                             .primary = i == 0,
                                             .sourceId = sources[i].id});
            }
        } else {
            // The capture follows the selected screen when its sources are the native monitors.
            paired = pairWithCaptureSources(screens, sources);
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        log(std::string("desktopCapturer unavailable: ") + e.what());
    }
    state_.screens = std::move(screens);
    if (state_.screenIndex < 0 || state_.screenIndex >= static_cast<std::int64_t>(state_.screens.size()))
        state_.screenIndex = 0;
    if (paired) {
        // The native selection outlives sessions: make input land on the screen the picture shows.
        co_await input.selectScreen(state_.screenIndex);
        if (!self) co_return;
    }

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
    if (paired) video["deviceId"] = Json{{"exact", *state_.screens[state_.screenIndex].sourceId}};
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
    startCursorUpdates(separateCursor);
}

void SessionEngine::setQuality(QualityMode mode)
{
    state_.quality = mode;
    sendControl(Json{{"t", "quality"}, {"mode", std::string(qualityModeName(mode))}});
    notify();
}

void SessionEngine::selectScreen(std::int64_t index)
{
    state_.screenIndex = index;
    sendControl(Json{{"t", "select_screen"}, {"index", index}});
    notify();
}

void SessionEngine::setQualityMode(QualityMode mode)
{
    state_.quality = mode;
    applyQuality();
    notify();
}

QCoro::Task<> SessionEngine::applyQuality()
{
    if (!pc_) co_return;
    QPointer<SessionEngine> self(this);
    const QualityMode mode = state_.quality;
    for (const std::shared_ptr<RtpSender>& sender : pc_->senders()) {
        const std::shared_ptr<MediaStreamTrack> track = sender->track();
        if (!track || track->kind() != MediaKind::video) continue;
        try {
            co_await sender->setParameters(withQuality(sender->parameters(), mode));
        } catch (const std::exception& e) {
            if (self) log(std::string("setParameters failed: ") + e.what());
        }
        if (!self) co_return;
    }
}

QCoro::Task<> SessionEngine::switchScreen(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(state_.screens.size()) || index == state_.screenIndex)
        co_return;
    QPointer<SessionEngine> self(this);
    const std::uint64_t switchId = ++screenSwitches_;
    state_.screenIndex = index;
    const std::optional<std::string> sourceId = state_.screens[static_cast<std::size_t>(index)].sourceId;
    co_await s_.input.selectScreen(index);
    if (!self) co_return;
    if (sourceId && pc_ && switchId == screenSwitches_) {
        try {
            co_await recaptureScreen(*sourceId, switchId);
        } catch (const std::exception& e) {
            if (!self) co_return;
            log(std::string("switch screen failed: ") + e.what());
        }
        if (!self) co_return;
    }
    notify();
}

QCoro::Task<> SessionEngine::recaptureScreen(std::string sourceId, std::uint64_t switchId)
{
    QPointer<SessionEngine> self(this);
    Json video{{"deviceId", Json{{"exact", sourceId}}}, {"mandatory", Json{{"frameRate", 60}}}};
    // The controller that draws the pointer from its shapes must not get it in the picture too.
    if (cursorSender_ && cursorSender_->isRunning()) video["cursor"] = "never";
    const Json constraints{{"video", video}, {"audio", false}};
    std::shared_ptr<MediaStream> stream =
        co_await s_.rtc.mediaDevices().getDisplayMedia(DisplayMediaConstraints::fromJson(constraints));
    // A later switch, or the end of the session, makes this capture pointless.
    const auto stillWanted = [&] { return self && !disposed_ && pc_ && switchId == screenSwitches_; };
    if (!stillWanted()) {
        if (stream) stream->dispose();
        co_return;
    }
    const std::shared_ptr<MediaStreamTrack> track = stream ? stream->firstTrack(MediaKind::video) : nullptr;
    if (!track) {
        if (stream) stream->dispose();
        throw RtcError("the new capture has no video");
    }

    bool taken = false;
    std::exception_ptr failure;
    try {
        for (const std::shared_ptr<RtpSender>& sender : pc_->senders()) {
            if (sender->kind() != MediaKind::video) continue;
            co_await sender->replaceTrack(track);
            taken = true;
            if (!stillWanted()) break;
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Nothing sends the new picture, or the session is over: it must not go on capturing.
    if (!taken || !self || disposed_ || !pc_) {
        stream->dispose();
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    // The old screen's pictures stop; its system sound goes on and is kept with the new stream, so the
    // session's end still stops it.
    if (std::shared_ptr<MediaStream> old = std::exchange(screenStream_, stream)) {
        for (const auto& t : old->tracks(MediaKind::video)) t->stop();
        for (const auto& t : old->tracks(MediaKind::audio)) stream->addTrack(t);
    }
    if (failure) std::rethrow_exception(failure);
    if (!stillWanted()) co_return;
    co_await applyQuality();
}

void SessionEngine::startCursorUpdates(bool separateCursor)
{
    if (!cursorSender_) {
        CursorShapeSender::Hooks hooks;
        // Only a controller that may control draws the pointer itself.
        hooks.canSend = [this] {
            return !disposed_ && cipher_ && state_.controlOpen && state_.hasRight(SessionRight::control);
        };
        hooks.send = [this](const Json& message) { sendControl(message); };
        hooks.log = [this](const std::string& line) { log(line); };
        cursorSender_ = new CursorShapeSender(s_.clock, s_.input, std::move(hooks), this);
    }
    cursorSender_->restart(separateCursor);
}

void SessionEngine::stopCursorUpdates()
{
    if (cursorSender_) cursorSender_->stop();
}

}  // namespace pv
