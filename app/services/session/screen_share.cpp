/*
 * Runs the host's screen capture for a session. start pairs the native screens with capture
 * sources, captures the selected screen and adds its tracks to the peer link's connection. It then
 * applies the quality mode and starts the pointer shapes. Screen and frame-rate changes go through
 * recapture, which swaps the video track on the video senders; switches_ numbers each request so
 * that an overtaken one disposes its stream. adapt feeds statistics to the bitrate adapter and
 * pushes its target to the video senders. stream_ holds the capture in use until stopCapture
 * disposes it.
 */
#include "app/services/session/screen_share.h"

#include "app/services/native/input_injector.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/cursor_shape_sender.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/quality_encoding.h"
#include "app/services/session/screen_sources.h"
#include "app/services/session/session_core.h"
#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>

namespace pv {

namespace {

// The capture is asked for the mode's frame-rate ceiling: 60 for fluid, 30 for the others.
int captureFrameRate(QualityMode mode)
{
    return static_cast<int>(qualityEncoding(mode).maxFramerate.value_or(30));
}

}  // namespace

ScreenShare::ScreenShare(SessionCore& core, PeerLink& link, ControlChannel& control, QObject* parent)
    : QObject(parent), core_(core), link_(link), control_(control)
{
}

ScreenShare::~ScreenShare() = default;

QCoro::Task<> ScreenShare::start()
{
    QPointer<ScreenShare> self(this);
    InputInjector& input = core_.services.input;
    MediaDevices& devices = core_.services.rtc.mediaDevices();
    SessionState& state = core_.state;

    // Held keys are released first. After each await the share itself may be gone, so self is
    // checked before going on.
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
                // Sizes stay 0 (unknown) and the first source counts as primary. paired stays
                // false, so no device is requested below.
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
        core_.log(std::string("desktopCapturer unavailable: ") + e.what());
    }
    state.screens = std::move(screens);
    // An index from a longer earlier list falls back to the first screen. With no screens at all
    // it is 0, and nothing is indexed below because paired is then false.
    if (state.screenIndex < 0 || state.screenIndex >= static_cast<std::int64_t>(state.screens.size()))
        state.screenIndex = 0;
    if (paired) {
        // The native selection outlives sessions: make input land on the screen the picture shows.
        co_await input.selectScreen(state.screenIndex);
        if (!self) co_return;
    }

    const int frameRate = captureFrameRate(state.quality);
    // With control, the controller draws the pointer from its shapes and the video leaves it out.
    bool separateCursor = false;
    if (state.hasRight(SessionRight::control)) {
        // The pointer is drawn separately only if the native service returns a pointer image here.
        const std::optional<MethodValue::Map> cursor = co_await input.cursorImage(-1);
        if (!self) co_return;
        separateCursor = cursor.has_value();
    }
    Json video{{"mandatory", Json{{"frameRate", frameRate}}}};
    if (separateCursor) video["cursor"] = "never";
    if (paired) video["deviceId"] = Json{{"exact", *state.screens[state.screenIndex].sourceId}};
    // System audio is requested only when the options enable it.
    const Json constraints{{"video", video}, {"audio", core_.options.audioEnabled}};

    std::shared_ptr<MediaStream> stream =
        co_await devices.getDisplayMedia(DisplayMediaConstraints::fromJson(constraints));
    // If the share or the connection went away during the capture, the stream is disposed so the
    // screen is not left captured.
    if (!self || !link_.connection()) {
        if (stream) stream->dispose();
        co_return;
    }
    stream_ = stream;
    captureRate_ = frameRate;
    // Every track of the stream, the video and any system audio, is added under that same stream.
    for (const auto& track : stream->tracks()) link_.connection()->addTrack(track, stream);
    // The mode's limits are set once the senders exist.
    co_await applyQuality();
    if (!self) co_return;
    startCursorUpdates(separateCursor);
}

void ScreenShare::setQuality(QualityMode mode)
{
    // Example: balanced (30) to fluid (60) captures again, while balanced to quality (both 30)
    // only re-applies the limits. Without a running capture only the limits are applied.
    core_.state.quality = mode;
    // The capture's own rate is the ceiling: a faster mode needs a faster capture, a slower one
    // spares the work.
    if (stream_ && captureFrameRate(mode) != captureRate_)
        recaptureAtModeRate();
    else
        applyQuality();
    core_.notify();
}

QCoro::Task<> ScreenShare::recaptureAtModeRate()
{
    QPointer<ScreenShare> self(this);
    const SessionState& state = core_.state;
    // The current screen's source id is reused so the new capture stays on it; without one, no
    // device is requested.
    std::optional<std::string> sourceId;
    if (state.screenIndex >= 0 && state.screenIndex < static_cast<std::int64_t>(state.screens.size()))
        sourceId = state.screens[static_cast<std::size_t>(state.screenIndex)].sourceId;
    // A new switch id makes any screen switch still capturing give up its stream.
    const std::uint64_t switchId = ++switches_;
    try {
        auto task = recapture(std::move(sourceId), captureFrameRate(state.quality), switchId);
        co_await std::move(task);
    } catch (const std::exception& e) {
        if (!self) co_return;
        core_.log(std::string("frame rate change failed: ") + e.what());
        // The old capture goes on; the mode's settings still apply to it.
        if (switchId == switches_) applyQuality();
    }
}

void ScreenShare::adapt(const std::vector<StatsReport>& reports, std::chrono::microseconds now)
{
    // Without a capture there are no senders to adapt.
    if (!stream_) return;
    const SendTarget before = adapter_.target();
    // The old target is copied before update replaces it; an unchanged target changes nothing.
    const SendTarget& after = adapter_.update(feedback_.read(reports, now));
    if (after == before) return;
    // Example: 4'500'000 bit/s, 30 fps and scale 1.5 log "send rate 4500 kbit/s, 30 fps, scale
    // 1/1.50".
    core_.log("send rate " + std::to_string(after.bitrate / 1000) + " kbit/s, " +
              std::to_string(static_cast<int>(after.frameRate)) + " fps, scale 1/" +
              std::to_string(after.scaleDownBy).substr(0, 4));
    applyTarget(after);
}

QCoro::Task<> ScreenShare::applyQuality()
{
    // A new mode starts at the top of its own range.
    adapter_.reset(adaptationRange(core_.state.quality));
    // Mode changes and adaptation both end in applyTarget, so both write the encodings the same
    // way.
    const SendTarget top = adapter_.target();
    co_await applyTarget(top);
}

QCoro::Task<> ScreenShare::applyTarget(SendTarget target)
{
    PeerConnection* pc = link_.connection();
    if (!pc) co_return;
    QPointer<ScreenShare> self(this);
    const QualityMode mode = core_.state.quality;
    // Only senders that carry a video track are changed. A failing sender is logged and the loop
    // moves on to the next.
    for (const std::shared_ptr<RtpSender>& sender : pc->senders()) {
        const std::shared_ptr<MediaStreamTrack> track = sender->track();
        if (!track || track->kind() != MediaKind::video) continue;
        try {
            co_await sender->setParameters(withTarget(sender->parameters(), mode, target));
        } catch (const std::exception& e) {
            if (self) core_.log(std::string("setParameters failed: ") + e.what());
        }
        if (!self) co_return;
    }
}

QCoro::Task<> ScreenShare::switchTo(std::int64_t index)
{
    SessionState& state = core_.state;
    // Out-of-range and already-selected indexes return before any state changes.
    if (index < 0 || index >= static_cast<std::int64_t>(state.screens.size()) || index == state.screenIndex) co_return;
    QPointer<ScreenShare> self(this);
    const std::uint64_t switchId = ++switches_;
    // The index is stored before the awaits, so a repeat of the same index during the switch is
    // ignored.
    state.screenIndex = index;
    const std::optional<std::string> sourceId = state.screens[static_cast<std::size_t>(index)].sourceId;
    // Input moves to the new screen even without a source id; then only the native selection
    // changes.
    co_await core_.services.input.selectScreen(index);
    if (!self) co_return;
    // The id check drops this capture if another switch started while selectScreen was pending.
    if (sourceId && link_.connection() && switchId == switches_) {
        try {
            auto task = recapture(sourceId, captureFrameRate(state.quality), switchId);
            co_await std::move(task);
        } catch (const std::exception& e) {
            if (!self) co_return;
            core_.log(std::string("switch screen failed: ") + e.what());
        }
        if (!self) co_return;
    }
    // notify also runs after a failed capture, since the index has already changed.
    core_.notify();
}

QCoro::Task<> ScreenShare::recapture(std::optional<std::string> sourceId, int frameRate, std::uint64_t switchId)
{
    QPointer<ScreenShare> self(this);
    // Only video is captured; the old stream's audio tracks are carried over below.
    Json video{{"mandatory", Json{{"frameRate", frameRate}}}};
    if (sourceId) video["deviceId"] = Json{{"exact", *sourceId}};
    // The controller that draws the pointer from its shapes must not get it in the picture too.
    if (cursorSender_ && cursorSender_->isRunning()) video["cursor"] = "never";
    const Json constraints{{"video", video}, {"audio", false}};
    std::shared_ptr<MediaStream> stream =
        co_await core_.services.rtc.mediaDevices().getDisplayMedia(DisplayMediaConstraints::fromJson(constraints));
    // A later switch, or the end of the session, makes this capture pointless.
    const auto stillWanted = [&] { return self && !core_.disposed && link_.connection() && switchId == switches_; };
    // stillWanted is rechecked after each later await; a newer switch, a disposed core or a lost
    // connection makes it false.
    if (!stillWanted()) {
        if (stream) stream->dispose();
        co_return;
    }
    // A stream without video is disposed before the throw so it does not keep capturing.
    const std::shared_ptr<MediaStreamTrack> track = stream ? stream->firstTrack(MediaKind::video) : nullptr;
    if (!track) {
        if (stream) stream->dispose();
        throw RtcError("the new capture has no video");
    }

    bool taken = false;
    std::exception_ptr failure;
    try {
        // The one new track replaces the video on each video sender. taken records that at least
        // one sender took it, so a failure on a later sender still keeps the new capture.
        for (const std::shared_ptr<RtpSender>& sender : link_.connection()->senders()) {
            if (sender->kind() != MediaKind::video) continue;
            co_await sender->replaceTrack(track);
            taken = true;
            // Once the capture is no longer wanted, the remaining senders are skipped.
            if (!stillWanted()) break;
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Nothing sends the new picture, or the session is over: it must not go on capturing.
    if (!taken || !self || core_.disposed || !link_.connection()) {
        // The stream nobody sends is disposed before any failure is rethrown.
        stream->dispose();
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    // The old screen's pictures stop; its system sound goes on and is kept with the new stream, so the
    // session's end still stops it.
    captureRate_ = frameRate;
    if (std::shared_ptr<MediaStream> old = std::exchange(stream_, stream)) {
        // The old stream is not disposed: its audio tracks live on in the new one.
        for (const auto& t : old->tracks(MediaKind::video)) t->stop();
        for (const auto& t : old->tracks(MediaKind::audio)) stream->addTrack(t);
    }
    // A failure after a partial swap still reaches the caller, with the new capture kept.
    if (failure) std::rethrow_exception(failure);
    if (!stillWanted()) co_return;
    // The swapped senders get the mode's limits again and the adapter starts over.
    co_await applyQuality();
}

void ScreenShare::startCursorUpdates(bool separateCursor)
{
    // The sender is made once as a child of this object; later calls only restart it with the new
    // choice.
    if (!cursorSender_) {
        CursorShapeSender::Hooks hooks;
        // Only a controller that may control draws the pointer itself.
        hooks.canSend = [this] {
            const SessionState& state = core_.state;
            // The sender asks this at send time, so a closed channel or a lost right stops shapes
            // without a restart.
            return !core_.disposed && core_.key() && state.controlOpen && state.hasRight(SessionRight::control);
        };
        hooks.send = [this](const ControlCursor& message) { control_.send(message); };
        hooks.log = [this](const std::string& line) { core_.log(line); };
        cursorSender_ = new CursorShapeSender(core_.services.clock, core_.services.input, std::move(hooks), this);
    }
    cursorSender_->restart(separateCursor);
}

void ScreenShare::stopCursorUpdates()
{
    if (cursorSender_) cursorSender_->stop();
}

void ScreenShare::stopCapture()
{
    // The exchange empties stream_ first, so a second call does nothing.
    if (auto stream = std::exchange(stream_, nullptr)) stream->dispose();
}

}  // namespace pv
