/*
 * A scripted peer connection. Every operation first checks `failures`, where a one-shot error text
 * is removed and thrown. The asynchronous operations that call waitIfHeld() first park on a
 * Completion while their name is in `hold`, until releaseHeldForTests(). Successful calls are
 * recorded in public vectors and counters. Test-only methods set the state, announce remote data
 * channels and add or remove remote tracks, emitting the matching signals.
 */
#include "tests/support/webrtc/fake_peer_connection.h"

#include "tests/support/webrtc/fake_media_stream_track.h"

#include <algorithm>
#include <utility>

namespace pv {

void FakePeerConnection::failIfAsked(const char* operation)
{
    // Each scripted failure fires once: erasing it lets the next call of the same operation
    // succeed.
    if (auto it = failures.find(operation); it != failures.end()) {
        const std::string error = it->second;
        failures.erase(it);
        throw RtcError(error);
    }
}

QCoro::Task<> FakePeerConnection::waitIfHeld(const char* operation)
{
    // Only createOffer, createAnswer, both description setters and close call this, so only those
    // can be held.
    if (!hold.contains(operation)) co_return;
    const Completion<bool> released;
    held_.push_back(released);
    co_await released;
}

void FakePeerConnection::releaseHeldForTests()
{
    // Completes every waiting operation with true. held_ is emptied first, so an operation held
    // again later waits for the next release.
    for (const Completion<bool>& released : std::exchange(held_, {})) released.complete(true);
}

std::shared_ptr<DataChannel> FakePeerConnection::createDataChannel(const std::string& label, DataChannelInit init)
{
    failIfAsked("createDataChannel");
    channelRequests.emplace_back(label, init);
    // Channels created here start in the connecting state, unlike announced ones, so the test
    // opens them itself.
    auto channel = std::make_shared<FakeDataChannel>(label, init.ordered);
    channels.push_back(channel);
    return channel;
}

void FakePeerConnection::addReceiveOnlyTransceiver(MediaKind kind)
{
    failIfAsked("addReceiveOnlyTransceiver");
    receiveOnlyKinds.push_back(kind);
}

QCoro::Task<SessionDescription> FakePeerConnection::createOffer()
{
    // Waiting comes before the failure check, so a held operation that is also scripted to fail
    // throws only after release.
    co_await waitIfHeld("createOffer");
    failIfAsked("createOffer");
    ++offersCreated;
    // Offers and answers both carry nextSdp, so the test sets that text before the call.
    co_return SessionDescription{"offer", nextSdp};
}

QCoro::Task<SessionDescription> FakePeerConnection::createAnswer()
{
    co_await waitIfHeld("createAnswer");
    failIfAsked("createAnswer");
    ++answersCreated;
    co_return SessionDescription{"answer", nextSdp};
}

QCoro::Task<> FakePeerConnection::setLocalDescription(SessionDescription description)
{
    co_await waitIfHeld("setLocalDescription");
    failIfAsked("setLocalDescription");
    localDescriptions.push_back(std::move(description));
    co_return;
}

QCoro::Task<> FakePeerConnection::setRemoteDescription(SessionDescription description)
{
    co_await waitIfHeld("setRemoteDescription");
    failIfAsked("setRemoteDescription");
    remoteDescriptions.push_back(std::move(description));
    co_return;
}

QCoro::Task<> FakePeerConnection::addIceCandidate(IceCandidate candidate)
{
    failIfAsked("addIceCandidate");
    addedCandidates.push_back(std::move(candidate));
    co_return;
}

std::shared_ptr<RtpSender> FakePeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                        std::shared_ptr<MediaStream> stream)
{
    failIfAsked("addTrack");
    auto sender = std::make_shared<FakeRtpSender>(std::move(track), std::move(stream));
    activeSenders.push_back(sender);
    return sender;
}

void FakePeerConnection::removeTrack(const std::shared_ptr<RtpSender>& sender)
{
    failIfAsked("removeTrack");
    // Senders are matched by pointer identity. Removing one that is not in activeSenders throws,
    // and that includes removing the same sender a second time.
    auto it = std::find_if(activeSenders.begin(), activeSenders.end(), [&](auto& s) { return s == sender; });
    if (it == activeSenders.end()) throw RtcError("removeTrack: not a sender of this connection");
    removedSenders.push_back(*it);
    activeSenders.erase(it);
}

std::vector<std::shared_ptr<RtpSender>> FakePeerConnection::senders() const
{
    return {activeSenders.begin(), activeSenders.end()};
}

QCoro::Task<std::vector<StatsReport>> FakePeerConnection::getStats()
{
    failIfAsked("getStats");
    ++statsCalls;
    co_return stats;
}

QCoro::Task<> FakePeerConnection::close()
{
    co_await waitIfHeld("close");
    failIfAsked("close");
    closed = true;
    // Closing also closes each channel, and every channel not already closed emits stateChanged
    // before the connection's own state change.
    for (auto& c : channels) c->setStateForTests(DataChannelState::closed);
    setStateForTests(PeerConnectionState::closed);
    co_return;
}

void FakePeerConnection::setStateForTests(PeerConnectionState state)
{
    if (state == state_) return;
    state_ = state;
    emit connectionStateChanged(state);
}

std::shared_ptr<FakeDataChannel> FakePeerConnection::announceChannelForTests(const std::string& label, bool ordered)
{
    auto channel = std::make_shared<FakeDataChannel>(label, ordered);
    // Announced channels are opened before dataChannel() is emitted, so receivers see them already
    // open.
    channel->setStateForTests(DataChannelState::open);
    channels.push_back(channel);
    emit dataChannel(channel);
    return channel;
}

std::shared_ptr<MediaStreamTrack> FakePeerConnection::addRemoteTrackForTests(MediaKind kind,
                                                                             const std::string& streamId)
{
    // Remote track ids use their own counter, e.g. remote-track-1 then remote-track-2.
    auto track = std::make_shared<FakeMediaStreamTrack>(kind, "remote-track-" + std::to_string(++trackCount_), true);
    auto stream = std::make_shared<MediaStream>(streamId, std::vector<std::shared_ptr<MediaStreamTrack>>{track});
    emit this->track(track, {stream});
    return track;
}

void FakePeerConnection::removeRemoteTrackForTests(const std::shared_ptr<MediaStreamTrack>& track)
{
    // The track is stopped first, so ended() fires before trackRemoved().
    track->stop();
    emit trackRemoved(track);
}

}  // namespace pv
