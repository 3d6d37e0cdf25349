#pragma once

#include <QObject>

#include "app/engine/completion.h"
#include "app/services/webrtc/peer_connection.h"
#include "tests/support/webrtc/fake_data_channel.h"
#include "tests/support/webrtc/fake_rtp_sender.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pv {

// A peer connection for unit tests of the session engine: no network; records every call in plain
// fields, returns canned descriptions and statistics, and lets the test raise each event.
class FakePeerConnection final : public PeerConnection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakePeerConnection)
public:
    explicit FakePeerConnection(RtcConfiguration configuration) : configuration(std::move(configuration)) {}

    std::shared_ptr<DataChannel> createDataChannel(const std::string& label, DataChannelInit init) override;
    void addReceiveOnlyTransceiver(MediaKind kind) override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;
    void restartIce() override { ++restartIceCalls; }
    std::shared_ptr<RtpSender> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                        std::shared_ptr<MediaStream> stream) override;
    void removeTrack(const std::shared_ptr<RtpSender>& sender) override;
    std::vector<std::shared_ptr<RtpSender>> senders() const override;
    QCoro::Task<std::vector<StatsReport>> getStats() override;
    PeerConnectionState connectionState() const override { return state_; }
    QCoro::Task<> close() override;

    // What the engine did, in order.
    RtcConfiguration configuration;
    std::vector<std::shared_ptr<FakeDataChannel>> channels;
    std::vector<std::pair<std::string, DataChannelInit>> channelRequests;
    std::vector<MediaKind> receiveOnlyKinds;
    int offersCreated = 0, answersCreated = 0, restartIceCalls = 0, statsCalls = 0;
    std::vector<SessionDescription> localDescriptions, remoteDescriptions;
    std::vector<IceCandidate> addedCandidates;
    std::vector<std::shared_ptr<FakeRtpSender>> activeSenders, removedSenders;
    bool closed = false;

    // What the fake answers: the SDP of the next offer/answer, the statistics, and failures by
    // operation name ("createOffer", "setRemoteDescription", "addIceCandidate", "getStats", …),
    // each used once.
    std::string nextSdp = "v=0\r\n";
    std::vector<StatsReport> stats;
    std::map<std::string, std::string> failures;
    // Operations named here ("createOffer", "close", …) wait, like a call in flight, until
    // releaseHeldForTests(). Release them before the connection is destroyed.
    std::set<std::string> hold;
    void releaseHeldForTests();

    // Events, as the real connection raises them.
    void setStateForTests(PeerConnectionState state);
    void emitCandidateForTests(const IceCandidate& candidate) { emit iceCandidate(candidate); }
    std::shared_ptr<FakeDataChannel> announceChannelForTests(const std::string& label, bool ordered = true);
    // A remote track in a new stream of that id.
    std::shared_ptr<MediaStreamTrack> addRemoteTrackForTests(MediaKind kind, const std::string& streamId);
    void removeRemoteTrackForTests(const std::shared_ptr<MediaStreamTrack>& track);

private:
    void failIfAsked(const char* operation);
    QCoro::Task<> waitIfHeld(const char* operation);

    PeerConnectionState state_ = PeerConnectionState::newState;
    int trackCount_ = 0;
    std::vector<Completion<bool>> held_;
};

}  // namespace pv
