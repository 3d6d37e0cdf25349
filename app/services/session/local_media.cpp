/*
 * Adds and removes the controller's camera and microphone tracks on the peer connection and runs
 * the offers those changes need. toggle flips the session state's camera or microphone flag,
 * capturing or removing the device, then calls renegotiate. renegotiate sends one offer at a time
 * and waits for answerSettled or the timeout. Each device keeps its stream, sender and a toggling
 * flag that turns an overlapping toggle of the same device into a no-op.
 */
#include "app/services/session/local_media.h"

#include "app/engine/with_timeout.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/session_core.h"
#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace pv {

LocalMedia::LocalMedia(SessionCore& core, PeerLink& link, QObject* parent) : QObject(parent), core_(core), link_(link)
{
}

QCoro::Task<std::optional<std::string>> LocalMedia::toggle(MediaKind kind)
{
    // Without a connection nothing changes and the device flag stays as it is.
    if (!link_.connection()) co_return "not_connected";
    const bool camera = kind == MediaKind::video;
    Device& device = camera ? camera_ : microphone_;
    // A second click while the capture starts would add a second track that nothing could remove.
    if (device.toggling) co_return std::nullopt;
    device.toggling = true;

    QPointer<LocalMedia> self(this);
    std::optional<std::string> result;
    try {
        // A reference into the session state, so setting it below is what the rest of the session
        // sees.
        bool& on = camera ? core_.state.cameraOn : core_.state.microphoneOn;
        if (on) {
            remove(device);
            on = false;
        } else {
            // Camera: video only, front-facing, 640×480 at 24 fps. Microphone: audio only.
            const Json constraints =
                camera ? Json{{"audio", false},
                              {"video", {{"facingMode", "user"}, {"width", 640}, {"height", 480}, {"frameRate", 24}}}}
                       : Json{{"audio", true}, {"video", false}};
            const UserMediaConstraints request = UserMediaConstraints::fromJson(constraints);
            std::shared_ptr<MediaStream> stream = co_await core_.services.rtc.mediaDevices().getUserMedia(request);
            // The object is gone after the capture: the stream is released and nothing else is
            // touched.
            if (!self) {
                if (stream) stream->dispose();
                co_return std::nullopt;
            }
            // Cleared as soon as the capture returns, so each early return below leaves the device
            // ready for another toggle.
            device.toggling = false;
            std::shared_ptr<MediaStreamTrack> track = stream ? stream->firstTrack(kind) : nullptr;
            if (!track) {
                if (stream) stream->dispose();
                co_return camera ? "no_camera" : "no_microphone";
            }
            // The session ended or lost its connection during the capture, so the new stream is
            // dropped.
            if (!link_.connection() || isFinal(core_.state.phase)) {  // the session ended during the capture
                stream->dispose();
                co_return "not_connected";
            }
            device.stream = stream;
            // The catch below uses a stream without a sender to spot a capture whose track could
            // not be added.
            device.sender = link_.connection()->addTrack(track, stream);
            on = true;
        }
        device.toggling = false;
        core_.notify();
        // The offer is not awaited: toggle returns before the host answers.
        renegotiate();
    } catch (const std::exception& e) {
        if (!self) co_return std::nullopt;
        device.toggling = false;
        // A capture whose track could not be added is not kept.
        if (device.stream && !device.sender) remove(device);
        core_.log(std::string(camera ? "camera" : "microphone") + " toggle failed: " + e.what());
        result = "media_failed";
    }
    co_return result;
}

void LocalMedia::remove(Device& device)
{
    if (device.sender && link_.connection()) {
        try {
            link_.connection()->removeTrack(device.sender);
        } catch (const std::exception& e) {
            core_.log(std::string("removeTrack failed: ") + e.what());
        }
    }
    if (device.stream) {
        for (const auto& track : device.stream->tracks()) {
            try {
                track->stop();
            } catch (const std::exception&) {
                // the track is gone either way
            }
        }
        device.stream->dispose();
    }
    device.stream.reset();
    device.sender.reset();
}

void LocalMedia::stop()
{
    remove(camera_);
    remove(microphone_);
    core_.state.cameraOn = false;
    core_.state.microphoneOn = false;
}

QCoro::Task<> LocalMedia::renegotiate()
{
    // No offer without a connection, a known remote, or once the session is over.
    if (!link_.connection() || core_.state.remote.pvId.empty() || core_.over()) co_return;
    // One offer at a time, the session's first one included; a change made meanwhile is offered once
    // the answer is in.
    if (renegotiating_ || !answerApplied_) {
        renegotiateAgain_ = true;
        co_return;
    }
    renegotiating_ = true;
    QPointer<LocalMedia> self(this);
    do {
        renegotiateAgain_ = false;
        // The connection is re-checked after each await; if it is gone, break ends the loop
        // without logging.
        QPointer<PeerConnection> pc(link_.connection());
        if (!pc || core_.over()) break;
        try {
            const SessionDescription offer = co_await pc->createOffer();
            if (!self) co_return;
            if (!pc) break;
            co_await pc->setLocalDescription(offer);
            if (!self) co_return;
            if (!pc) break;
            // answerSettled completes this completion when the host's answer is applied.
            const Completion<bool> answered;
            renegotiationAnswer_ = answered;
            link_.sendDescription(offer);
            auto wait = [](Completion<bool> answer) -> QCoro::Task<bool> { co_return co_await answer; };
            // Either the answer or renegotiationWait ends the wait; a throw is logged below and
            // the loop still checks for another change.
            co_await withTimeout(core_.services.clock, renegotiationWait, wait(answered));
            if (!self) co_return;
            renegotiationAnswer_.reset();
        } catch (const std::exception& e) {
            if (!self) co_return;
            core_.log(std::string("renegotiation failed: ") + e.what());
        }
    } while (renegotiateAgain_);
    renegotiating_ = false;
}

void LocalMedia::answerSettled()
{
    // std::exchange returns the old value, so first is true only for the first settled answer.
    const bool first = !std::exchange(answerApplied_, true);
    // A pending renegotiation's wait ends here; on the first answer, a change held back until then
    // starts its offer.
    if (renegotiationAnswer_)
        renegotiationAnswer_->complete(true);
    else if (first && renegotiateAgain_)
        renegotiate();
}

}  // namespace pv
