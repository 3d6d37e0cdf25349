/*
 * Builds gst-launch descriptions for screen, camera, microphone and system-audio capture. Each is
 * started as a GstLocalTrack and given five seconds to produce its first sample. MediaOptions
 * choose fake test sources, a real screen in fake mode, and PulseAudio; the constructor drops
 * PulseAudio when the pulsesrc element is missing. Screen capture prefers a platform frame source
 * fed into an appsrc and falls back to ximagesrc. On the display path, a failed audio capture
 * falls back to silence.
 */
#include "app/services/webrtc/gst_media_devices.h"

#include "app/engine/debug_log.h"
#include "app/services/webrtc/gst_local_track.h"
#include "app/util/uuid.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pv::gst {

namespace {

using namespace std::chrono_literals;
constexpr auto startTimeout = 5s;

// Every description ends in one of these tails, which give the formats GstLocalTrack declares and
// name the appsink "sink".
const char* const rawVideo = "videoconvert n-threads=2 ! video/x-raw,format=I420 ! appsink name=sink";
const char* const rawAudio =
    "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! "
    "appsink name=sink";

std::string fakeVideo(int width, int height, int fps)
{
    // Example: 640, 480, 30 gives "videotestsrc … !
    // video/x-raw,width=640,height=480,framerate=30/1 ! " followed by the raw video tail.
    return "videotestsrc is-live=true pattern=ball ! video/x-raw,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) + "/1 ! " + rawVideo;
}

QCoro::Task<std::shared_ptr<GstLocalTrack>> startTrack(Clock& clock, MediaKind kind, std::string label,
                                                       std::string pipeline,
                                                       std::unique_ptr<ScreenFrameSource> frames = nullptr)
{
    // Construction throws RtcError on a bad description. feedFrom must come before start.
    auto track = std::make_shared<GstLocalTrack>(kind, std::move(label), pipeline);
    if (frames) track->feedFrom(std::move(frames));
    co_await track->start(clock, startTimeout);
    co_return track;
}

// Pictures of a capture driven by the screen's changes: they come at most at `fps`, and the encoder
// is told that rate.
std::string framesFromPlatform(int width, int height, int fps)
{
    // The appsrc stamps each buffer as it arrives and holds at most two. The caps announce `fps`
    // as the rate even though pictures come only on change.
    return "appsrc name=src is-live=true do-timestamp=true format=time max-buffers=2 leaky-type=downstream "
           "caps=video/x-raw,format=BGRx,width=" +
           std::to_string(width) + ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) +
           "/1 ! queue max-size-buffers=2 leaky=downstream ! " + rawVideo;
}

bool cameraPresent()
{
    std::error_code ec;
    // The error_code overload keeps exists() from throwing; an error counts as no camera.
    return hasElement("v4l2src") && std::filesystem::exists("/dev/video0", ec);
}

}  // namespace

MediaOptions MediaOptions::fromEnvironment()
{
    MediaOptions o;
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // PulseAudio counts as present when PULSE_SERVER is set or the runtime directory holds
    // pulse/native.
    o.pulseAudio = std::getenv("PULSE_SERVER") ||
                   (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec));
    return o;
}

GstMediaDevices::GstMediaDevices(Clock& clock, DesktopSources& sources, MediaOptions options)
    : clock_(clock), sources_(sources), options_(options)
{
    ensureInitialized();
    options_.pulseAudio = options_.pulseAudio && hasElement("pulsesrc");
}

QCoro::Task<std::vector<DesktopSource>> GstMediaDevices::desktopSources()
{
    co_return sources_.desktopSources();
}

QCoro::Task<std::shared_ptr<MediaStream>> GstMediaDevices::getDisplayMedia(DisplayMediaConstraints c)
{
    const auto all = sources_.desktopSources();
    // Without a sourceId, the first screen in the list is used.
    auto source = all.begin();
    if (c.sourceId) {
        source = std::find_if(all.begin(), all.end(), [&](const DesktopSource& s) { return s.id == *c.sourceId; });
        if (source == all.end()) throw RtcError("unknown screen " + *c.sourceId);
    }
    // Width and height are rounded down to even numbers for I420's halved chroma: 1365×767 becomes
    // 1364×766.
    const int w = source->width & ~1, h = source->height & ~1;
    std::string video;
    std::unique_ptr<ScreenFrameSource> frames;
    // The platform's capture leaves the pointer out, as the controller that draws it wants.
    if ((!options_.fakeMedia || options_.realScreen) && !c.cursorShown) {
        DesktopSource even = *source;
        even.width = w;
        even.height = h;
        // The platform capture is asked for the even size. A null result leads to ximagesrc below.
        frames = sources_.openFrameSource(even, c.frameRate);
    }
    if (options_.fakeMedia && !options_.realScreen) {
        video = fakeVideo(w, h, c.frameRate);
    } else if (frames) {
        video = framesFromPlatform(w, h, c.frameRate);
    } else {
        // endx and endy are inclusive: a screen at x = 1920 with w = 1280 gives startx=1920 and
        // endx=3199.
        video = "ximagesrc use-damage=false show-pointer=" + std::string(c.cursorShown ? "true" : "false") +
                " startx=" + std::to_string(source->x) + " starty=" + std::to_string(source->y) +
                " endx=" + std::to_string(source->x + w - 1) + " endy=" + std::to_string(source->y + h - 1) +
                " ! video/x-raw,framerate=" + std::to_string(c.frameRate) + "/1 ! queue max-size-buffers=2 " +
                "leaky=downstream ! " + rawVideo;
    }
    auto stream = std::make_shared<MediaStream>(uuidV4());
    auto videoTrack = startTrack(clock_, MediaKind::video, source->name, video, std::move(frames));
    // Video starts first; if it fails, the exception leaves before any audio is tried.
    stream->addTrack(co_await std::move(videoTrack));
    if (c.audio) {
        const std::string silence = "audiotestsrc is-live=true wave=silence ! ";
        std::string audio = silence;  // nothing to capture: send silence
        if (options_.fakeMedia)
            audio = "audiotestsrc is-live=true wave=sine volume=0.1 ! ";
        else if (options_.pulseAudio)
            audio = "pulsesrc device=@DEFAULT_MONITOR@ ! ";
        std::shared_ptr<GstLocalTrack> track;
        try {
            // A failure falls through to the silence track below.
            track = co_await startTrack(clock_, MediaKind::audio, "system audio", audio + rawAudio);
        } catch (const RtcError& e) {
            // The screen still goes out; its sound track carries silence.
            debugLog(std::string("webrtc: system audio capture failed: ") + e.what());
        }
        // If even the silence track fails, its RtcError propagates.
        if (!track) track = co_await startTrack(clock_, MediaKind::audio, "system audio", silence + rawAudio);
        stream->addTrack(track);
    }
    co_return stream;
}

QCoro::Task<std::shared_ptr<MediaStream>> GstMediaDevices::getUserMedia(UserMediaConstraints c)
{
    auto stream = std::make_shared<MediaStream>(uuidV4());
    // With no camera, the stream simply has no video track; no error is raised.
    if (c.video && (options_.fakeMedia || cameraPresent())) {
        const std::string caps = "video/x-raw,width=" + std::to_string(c.width) +
                                 ",height=" + std::to_string(c.height) + ",framerate=" + std::to_string(c.frameRate) +
                                 "/1";
        const std::string video =
            options_.fakeMedia
                ? fakeVideo(c.width, c.height, c.frameRate)
                : "v4l2src device=/dev/video0 ! videoconvert ! videoscale ! videorate ! " + caps + " ! " + rawVideo;
        stream->addTrack(co_await startTrack(clock_, MediaKind::video, "camera", video));
    }
    // Without fake media or PulseAudio, the stream gets no audio track and no error is raised.
    if (c.audio && (options_.fakeMedia || options_.pulseAudio)) {
        const std::string audio =
            options_.fakeMedia ? "audiotestsrc is-live=true wave=sine volume=0.1 ! " : "pulsesrc ! ";
        stream->addTrack(co_await startTrack(clock_, MediaKind::audio, "microphone", audio + rawAudio));
    }
    co_return stream;
}

}  // namespace pv::gst
