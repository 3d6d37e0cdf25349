// The controller's camera and microphone, the renegotiation they need, the recording request and the
// privacy switch.
#include "app/services/session/session_engine.h"

#include "app/engine/with_timeout.h"
#include "app/protocol/sdp_codecs.h"
#include "app/services/signaling/signaling_link.h"
#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_factory.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace pv {

// Both toggles share toggleLocalMedia. The result is an error code, or std::nullopt when the
// toggle went through, was already running or the engine is gone.
QCoro::Task<std::optional<std::string>> SessionEngine::toggleCamera()
{
    return toggleLocalMedia(MediaKind::video);
}

QCoro::Task<std::optional<std::string>> SessionEngine::toggleMicrophone()
{
    return toggleLocalMedia(MediaKind::audio);
}

QCoro::Task<std::optional<std::string>> SessionEngine::toggleLocalMedia(MediaKind kind)
{
    // Only the controller sends its own camera or microphone, and it needs a live peer connection
    // to add the track to.
    if (state_.role != SessionRole::client || !pc_) co_return "not_connected";
    const bool camera = kind == MediaKind::video;
    LocalMedia& media = camera ? camera_ : microphone_;
    // A second click while the capture starts would add a second track that nothing could remove.
    if (media.toggling) co_return std::nullopt;
    media.toggling = true;

    // self becomes null if the engine is destroyed while suspended, so each resume checks it
    // before touching any member.
    QPointer<SessionEngine> self(this);
    std::optional<std::string> result;
    try {
        bool& on = camera ? state_.cameraOn : state_.microphoneOn;
        if (on) {
            removeLocalMedia(media);
            on = false;
        } else {
            // The camera asks for the user-facing camera at 640x480 and 24 frames per second with
            // no audio. The microphone asks for audio only.
            const Json constraints =
                camera ? Json{{"audio", false},
                              {"video", {{"facingMode", "user"}, {"width", 640}, {"height", 480}, {"frameRate", 24}}}}
                       : Json{{"audio", true}, {"video", false}};
            const UserMediaConstraints request = UserMediaConstraints::fromJson(constraints);
            std::shared_ptr<MediaStream> stream = co_await s_.rtc.mediaDevices().getUserMedia(request);
            // The engine died during the capture, so the stream is disposed to release the device
            // and nothing else is touched.
            if (!self) {
                if (stream) stream->dispose();
                co_return std::nullopt;
            }
            media.toggling = false;
            std::shared_ptr<MediaStreamTrack> track = stream ? stream->firstTrack(kind) : nullptr;
            if (!track) {
                if (stream) stream->dispose();
                co_return camera ? "no_camera" : "no_microphone";
            }
            if (!pc_ || isFinal(state_.phase)) {  // the session ended during the capture
                stream->dispose();
                co_return "not_connected";
            }
            media.stream = stream;
            // The sender is kept so removeLocalMedia can later take exactly this track off the
            // connection.
            media.sender = pc_->addTrack(track, stream);
            on = true;
        }
        media.toggling = false;
        notify();
        // renegotiate is started, not awaited. It only marks a repeat when an offer is already out
        // or the first answer has not arrived.
        renegotiate();
    } catch (const std::exception& e) {
        if (!self) co_return std::nullopt;
        media.toggling = false;
        // A capture whose track could not be added is not kept.
        if (media.stream && !media.sender) removeLocalMedia(media);
        log(std::string(camera ? "camera" : "microphone") + " toggle failed: " + e.what());
        result = "media_failed";
    }
    co_return result;
}

// Each step is guarded: a failing removeTrack is logged and a failing stop is ignored, so the
// stream is still disposed and both handles are cleared, leaving the slot ready for a new toggle.
void SessionEngine::removeLocalMedia(LocalMedia& media)
{
    if (media.sender && pc_) {
        try {
            pc_->removeTrack(media.sender);
        } catch (const std::exception& e) {
            log(std::string("removeTrack failed: ") + e.what());
        }
    }
    if (media.stream) {
        for (const auto& track : media.stream->tracks()) {
            try {
                track->stop();
            } catch (const std::exception&) {
                // the track is gone either way
            }
        }
        media.stream->dispose();
    }
    media.stream.reset();
    media.sender.reset();
}

// Clears both flags even when neither device was capturing.
void SessionEngine::stopLocalMedia()
{
    removeLocalMedia(camera_);
    removeLocalMedia(microphone_);
    state_.cameraOn = false;
    state_.microphoneOn = false;
}

QCoro::Task<> SessionEngine::renegotiate()
{
    // Only the controller makes offers, and it needs the remote id to address the SDP message.
    if (state_.role != SessionRole::client || !pc_ || state_.remote.pvId.empty() || disposed_ || isFinal(state_.phase))
        co_return;
    // One offer at a time, the session's first one included; a change made meanwhile is offered once
    // the answer is in.
    if (renegotiating_ || !answerApplied_) {
        renegotiateAgain_ = true;
        co_return;
    }
    // renegotiating_ stays true for the whole loop, so other calls only set renegotiateAgain_. For
    // example, toggling the camera and then the microphone while one offer waits leads to exactly
    // one more offer after the answer.
    renegotiating_ = true;
    QPointer<SessionEngine> self(this);
    do {
        renegotiateAgain_ = false;
        // pc turns null if the peer connection is deleted while suspended. The loop then stops and
        // renegotiating_ is still reset.
        QPointer<PeerConnection> pc(pc_.get());
        if (!pc || disposed_ || isFinal(state_.phase)) break;
        try {
            const SessionDescription offer = co_await pc->createOffer();
            if (!self) co_return;
            if (!pc) break;
            co_await pc->setLocalDescription(offer);
            if (!self) co_return;
            if (!pc) break;
            // renegotiationAnswered completes this handle when the host's answer arrives. The wait
            // is bounded by renegotiationWait.
            const Completion<bool> answered;
            renegotiationAnswer_ = answered;
            SdpMessage message;
            message.req = state_.requestId;
            message.to = state_.remote.pvId;
            // The local description keeps the offer as created, and only the copy sent to the host
            // passes through preferH264.
            message.desc = {offer.type, preferH264(offer.sdp)};
            s_.signaling.send(message);
            auto wait = [](Completion<bool> answer) -> QCoro::Task<bool> { co_return co_await answer; };
            co_await withTimeout(s_.clock, renegotiationWait, wait(answered));
            if (!self) co_return;
            renegotiationAnswer_.reset();
        } catch (const std::exception& e) {
            if (!self) co_return;
            log(std::string("renegotiation failed: ") + e.what());
        }
    } while (renegotiateAgain_);
    renegotiating_ = false;
}

void SessionEngine::renegotiationAnswered()
{
    // first is true only for the session's first answer, because the exchange leaves
    // answerApplied_ true.
    const bool first = !std::exchange(answerApplied_, true);
    // If a camera toggle came before the first answer, renegotiate only set renegotiateAgain_.
    // That first answer finds no pending wait, so the deferred offer starts here.
    if (renegotiationAnswer_)
        renegotiationAnswer_->complete(true);
    else if (first && renegotiateAgain_)
        renegotiate();
}

// The path is ignored and nothing is recorded. Without the record right the result is not_allowed;
// otherwise it is unsupported_platform when the remote stream has video and no_video when it does
// not.
QCoro::Task<std::optional<std::string>> SessionEngine::toggleRecording(std::string /*path*/)
{
    if (!state_.hasRight(SessionRight::record)) co_return "not_allowed";
    const bool remoteVideo =
        remoteRenderer_ && remoteRenderer_->stream() && remoteRenderer_->stream()->firstTrack(MediaKind::video);
    co_return remoteVideo ? "unsupported_platform" : "no_video";
}

void SessionEngine::setPrivacy(bool on)
{
    // The flag is set locally and sent to the other side on the control channel.
    state_.privacy = on;
    sendControl(Json{{"t", "privacy"}, {"on", on}});
    notify();
}

}  // namespace pv
