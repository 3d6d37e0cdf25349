// The controller's camera and microphone with their renegotiation, the recording request, and the
// statistics poll of both sides.
#include "tests/app/services/session/session_test_fixture.h"

#include "app/protocol/sdp_message.h"
#include "app/util/json_reader.h"
#include "tests/support/run_task.h"

#include <chrono>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using R = SessionRight;

// Adds helpers for a controller whose first offer is answered, and for counting the offers that
// came after it.
class SessionMediaTest : public SessionTest {
protected:
    // The offers the controller sent after its first one.
    std::vector<SdpMessage> renegotiationOffers() const
    {
        // Every engine here has already sent its first offer, so removing the first entry leaves
        // only renegotiations.
        auto offers = signaling.sentOf<SdpMessage>();
        offers.erase(offers.begin());
        return offers;
    }
    // A controller whose first offer the host answered.
    std::unique_ptr<SessionEngine> answeredClient()
    {
        // Answers the first offer, so the next change can renegotiate at once.
        auto engine = startedClient({R::control}, {R::control});
        answer(*engine);
        return engine;
    }
    // Delivers a minimal answer to the engine's request; the settle lets the engine apply it and
    // send any offer that was waiting for it.
    void answer(const SessionEngine& engine)
    {
        SdpMessage reply;
        reply.req = engine.state().requestId;
        reply.to = controller.id;
        reply.desc = {"answer", "v=0\r\n"};
        signaling.deliver(reply);
        settle();
    }
};

// For each of the camera and the microphone, turning it on captures a stream, adds its track and
// renegotiates; turning it off removes the sender, ends the track and renegotiates again.
TEST_F(SessionMediaTest, CameraAndMicrophoneAddTheirTrackRenegotiateAndGoAgain)
{
    struct Case {
        MediaKind kind;
        Json constraints;
    };
    // The camera asks for the user-facing camera at 640×480 and 24 fps without audio; the
    // microphone asks for audio only.
    const std::vector<Case> cases = {
        {MediaKind::video,
         {{"audio", false}, {"video", {{"facingMode", "user"}, {"width", 640}, {"height", 480}, {"frameRate", 24}}}}},
        {MediaKind::audio, {{"audio", true}, {"video", false}}},
    };
    for (const Case& c : cases) {
        // Each case counts only its own messages and device requests.
        signaling.sent.clear();
        rtc.devices.userMediaRequests.clear();
        auto engine = answeredClient();
        const bool camera = c.kind == MediaKind::video;
        // A toggle returns nullopt when it succeeds and an error code otherwise.
        const auto toggle = [&] { return runTask(camera ? engine->toggleCamera() : engine->toggleMicrophone()); };
        const auto on = [&] { return camera ? engine->state().cameraOn : engine->state().microphoneOn; };

        EXPECT_EQ(toggle(), std::nullopt);
        EXPECT_TRUE(on());
        ASSERT_EQ(rtc.devices.userMediaRequests.size(), 1u);
        EXPECT_EQ(rtc.devices.userMediaRequests[0].audio, !camera);
        EXPECT_EQ(rtc.devices.userMediaRequests[0].video, camera);
        // The request carries 24 fps for the microphone as well as for the camera.
        EXPECT_EQ(rtc.devices.userMediaRequests[0].frameRate, 24);
        ASSERT_EQ(pc()->activeSenders.size(), 1u);
        const auto sender = pc()->activeSenders[0];
        EXPECT_EQ(sender->kind(), c.kind);
        ASSERT_TRUE(sender->stream());
        EXPECT_EQ(sender->stream(), rtc.devices.streams.back());  // the track goes with its stream
        const auto offers = renegotiationOffers();
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].req, engine->state().requestId);
        EXPECT_EQ(offers[0].to, host.id);
        EXPECT_EQ(offers[0].desc.type, "offer");
        // One local description from the first offer and one from this renegotiation.
        EXPECT_EQ(pc()->localDescriptions.size(), 2u);
        answer(*engine);
        EXPECT_EQ(pc()->remoteDescriptions.back().type, "answer");

        // Kept so the test can check that turning off ends it.
        const auto track = sender->track();
        EXPECT_EQ(toggle(), std::nullopt);
        EXPECT_FALSE(on());
        EXPECT_TRUE(pc()->activeSenders.empty());
        EXPECT_EQ(pc()->removedSenders, std::vector{sender});
        EXPECT_TRUE(track->isEnded());
        // Turning off also renegotiates, which makes two offers after the first.
        EXPECT_EQ(renegotiationOffers().size(), 2u);
        // Disposed before the next case starts its own engine.
        engine->dispose();
    }
}

// Missing devices and failing calls return error codes and leave nothing running; engines that are
// not connected clients answer "not_connected".
TEST_F(SessionMediaTest, MissingDevicesFailuresAndWrongSides)
{
    rtc.devices.hasCamera = false;
    rtc.devices.hasMicrophone = false;
    auto engine = answeredClient();
    // Counts the offers so far, so the check below can show that none was added.
    const int offers = pc()->offersCreated;
    EXPECT_EQ(runTask(engine->toggleCamera()), "no_camera");
    EXPECT_EQ(runTask(engine->toggleMicrophone()), "no_microphone");
    EXPECT_FALSE(engine->state().cameraOn);
    EXPECT_FALSE(engine->state().microphoneOn);
    EXPECT_TRUE(pc()->activeSenders.empty());
    EXPECT_EQ(pc()->offersCreated, offers);  // no renegotiation
    // Every stream the failed attempts opened has only ended tracks.
    for (const auto& stream : rtc.devices.streams) {
        for (const auto& track : stream->tracks()) EXPECT_TRUE(track->isEnded());
    }

    rtc.devices.hasCamera = true;
    // A capture that fails returns "media_failed", and the message is logged.
    rtc.devices.userMediaError = "device busy";
    EXPECT_EQ(runTask(engine->toggleCamera()), "media_failed");
    EXPECT_TRUE(logged(logs.lines, "peraview: camera toggle failed: device busy"));
    rtc.devices.userMediaError.reset();
    // Capture works now but adding the track fails, which also returns "media_failed".
    pc()->failures["addTrack"] = "no transceiver";
    rtc.devices.hasMicrophone = true;
    EXPECT_EQ(runTask(engine->toggleMicrophone()), "media_failed");
    EXPECT_TRUE(logged(logs.lines, "peraview: microphone toggle failed: no transceiver"));
    EXPECT_FALSE(engine->state().microphoneOn);
    EXPECT_TRUE(rtc.devices.streams.back()->tracks().empty());  // the capture was let go

    // Off again even when the connection refuses to remove the sender; the capture still stops.
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    // The camera is on now, because its device exists and the error was cleared.
    const auto cameraTrack = pc()->activeSenders.back()->track();
    // Removing the sender fails; the camera still turns off and its track ends.
    pc()->failures["removeTrack"] = "already gone";
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    EXPECT_TRUE(logged(logs.lines, "peraview: removeTrack failed: already gone"));
    EXPECT_FALSE(engine->state().cameraOn);
    EXPECT_TRUE(cameraTrack->isEnded());

    // A host engine, and a controller without a peer connection, are not connected.
    auto hostEngine = startedHost({R::control});
    // A host never sends camera or microphone.
    EXPECT_EQ(runTask(hostEngine->toggleCamera()), "not_connected");
    EXPECT_EQ(runTask(hostEngine->toggleMicrophone()), "not_connected");
    // A client that was never started has no connection.
    auto idle = makeEngine(SessionRole::client);
    EXPECT_EQ(runTask(idle->toggleCamera()), "not_connected");
}

// Only one offer waits for an answer at a time; changes made meanwhile share a single later offer,
// and one that gets no answer waits no longer than renegotiationWait.
TEST_F(SessionMediaTest, QuickTogglesSendOneOfferAtATimeAndTheLastStateWins)
{
    // Before the host answered the first offer, a change waits for that answer.
    auto engine = startedClient({R::control}, {R::control});
    // The first offer is still unanswered, so this change waits.
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    EXPECT_TRUE(renegotiationOffers().empty());
    answer(*engine);
    // Answering the first offer sends the offer that was waiting.
    EXPECT_EQ(renegotiationOffers().size(), 1u);
    answer(*engine);

    // Three changes in a row: the first sends an offer, and the other two wait for its answer.
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    EXPECT_EQ(runTask(engine->toggleMicrophone()), std::nullopt);
    EXPECT_EQ(renegotiationOffers().size(), 2u);  // the others wait for its answer

    answer(*engine);
    // A single offer covers both changes that waited.
    EXPECT_EQ(renegotiationOffers().size(), 3u);  // one more offer covers both later changes
    answer(*engine);
    // An answer with nothing waiting sends nothing.
    EXPECT_EQ(renegotiationOffers().size(), 3u);

    // A host that never answers holds the next offer back at most renegotiationWait.
    EXPECT_EQ(runTask(engine->toggleMicrophone()), std::nullopt);
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    // The microphone change sends the fourth offer, and the camera change waits.
    EXPECT_EQ(renegotiationOffers().size(), 4u);
    clock.advance(SessionEngine::renegotiationWait);
    settle();
    // With no answer within renegotiationWait, the waiting offer goes out anyway.
    EXPECT_EQ(renegotiationOffers().size(), 5u);

    // A failed offer is logged and does not block the next one.
    answer(*engine);
    // Making the offer fails: the toggle still succeeds and the failure is logged.
    pc()->failures["createOffer"] = "bad state";
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    EXPECT_TRUE(logged(logs.lines, "peraview: renegotiation failed: bad state"));
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);
    // The next toggle sends its offer normally.
    EXPECT_EQ(renegotiationOffers().size(), 6u);
}

// A second toggle during a slow capture does not capture again, and a capture that completes after
// the end is stopped at once.
TEST_F(SessionMediaTest, ASlowCaptureIsNotDoubledNorKeptAfterTheEnd)
{
    auto engine = answeredClient();
    // getUserMedia waits until this completion is completed.
    const Completion<bool> gate;
    rtc.devices.userMediaGate = gate;
    auto first = engine->toggleCamera();
    // The second click returns at once without another device request.
    EXPECT_EQ(runTask(engine->toggleCamera()), std::nullopt);  // a second click while the camera starts
    EXPECT_EQ(rtc.devices.userMediaRequests.size(), 1u);
    gate.complete(true);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    EXPECT_TRUE(engine->state().cameraOn);
    // Only one sender results from the two clicks.
    EXPECT_EQ(pc()->activeSenders.size(), 1u);

    // The session ends while the microphone starts: its capture stops at once.
    const Completion<bool> slow;
    rtc.devices.userMediaGate = slow;
    auto microphone = engine->toggleMicrophone();
    runTask(engine->end("ended_by_user"));
    slow.complete(true);
    // The microphone toggle finishes after the end and returns "not_connected".
    EXPECT_EQ(runTask(std::move(microphone)), "not_connected");
    EXPECT_FALSE(engine->state().microphoneOn);
    ASSERT_FALSE(rtc.devices.streams.empty());
    // The stream captured for the microphone has no tracks left.
    EXPECT_TRUE(rtc.devices.streams.back()->tracks().empty());
}

TEST_F(SessionMediaTest, TheEndOfTheSessionStopsCameraAndMicrophone)
{
    auto engine = answeredClient();
    runTask(engine->toggleCamera());
    runTask(engine->toggleMicrophone());
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks;
    // The tracks are kept so the test can check that both end.
    for (const auto& sender : pc()->activeSenders) tracks.push_back(sender->track());
    ASSERT_EQ(tracks.size(), 2u);
    runTask(engine->end("ended_by_user"));
    for (const auto& track : tracks) EXPECT_TRUE(track->isEnded());
    EXPECT_FALSE(engine->state().cameraOn);
    EXPECT_FALSE(engine->state().microphoneOn);
}

// Recording is refused without the record right, then for lack of remote video, and, once video is
// there, because the platform does not support it.
TEST_F(SessionMediaTest, RecordingIsRefusedWithTheReason)
{
    auto withoutRight = startedClient({R::control}, {R::control});
    EXPECT_EQ(runTask(withoutRight->toggleRecording("/tmp/x.mp4")), "not_allowed");
    withoutRight->dispose();

    auto engine = startedClient({R::control, R::record}, {R::control, R::record});
    EXPECT_EQ(runTask(engine->toggleRecording("/tmp/x.mp4")), "no_video");
    pc()->addRemoteTrackForTests(MediaKind::audio, "screen");
    // A remote audio track alone is not enough.
    EXPECT_EQ(runTask(engine->toggleRecording("/tmp/x.mp4")), "no_video");
    pc()->addRemoteTrackForTests(MediaKind::video, "screen");
    EXPECT_EQ(runTask(engine->toggleRecording("/tmp/x.mp4")), "unsupported_platform");
}

// Each change of privacy is stored in the state and sent as a "privacy" message on the control
// channel.
TEST_F(SessionMediaTest, PrivacySwitchIsSentToTheHost)
{
    auto engine = startedClient({R::control}, {R::control});
    takeSentControl();
    engine->setPrivacy(true);
    EXPECT_TRUE(engine->state().privacy);
    engine->setPrivacy(false);
    EXPECT_FALSE(engine->state().privacy);
    // Both changes were sent, in order.
    EXPECT_EQ(takeSentControl(),
              (std::vector<Json>{{{"t", "privacy"}, {"on", true}}, {{"t", "privacy"}, {"on", false}}}));
}

// Builds a report chain: the codec, the transport with its selected pair, the pair with a round
// trip of 0.004 s between two host candidates, and one video RTP entry of the given type.
std::vector<StatsReport> videoReports(const char* type, double bytes, double frames)
{
    Json rtp{{"kind", "video"}, {"codecId", "C"}, {"frameWidth", 1280}, {"frameHeight", 720}};
    // An inbound entry counts bytesReceived and an outbound entry counts bytesSent.
    rtp[std::string(type) == "inbound-rtp" ? "bytesReceived" : "bytesSent"] = bytes;
    rtp["framesDecoded"] = frames;
    // Only an outbound entry reports framesPerSecond, here 30.
    if (std::string(type) == "outbound-rtp") rtp["framesPerSecond"] = 30;
    return {{"C", "codec", {{"mimeType", "video/H264"}}},
            {"T", "transport", {{"selectedCandidatePairId", "P"}}},
            {"P",
             "candidate-pair",
             {{"localCandidateId", "L"}, {"remoteCandidateId", "R"}, {"currentRoundTripTime", 0.004}}},
            {"L", "local-candidate", {{"candidateType", "host"}}},
            {"R", "remote-candidate", {{"candidateType", "host"}}},
            {"V", type, rtp}};
}

// The controller polls only after the connection is connected, computes rates from one sample to
// the next, keeps its figures to itself, and after a reconnect keeps a single timer.
TEST_F(SessionMediaTest, ControllerPollsEverySecondFromConnected)
{
    auto engine = startedClient({R::control}, {R::control}, false);
    pc()->stats = videoReports("inbound-rtp", 0, 0);
    // Three seconds before the connection is connected bring no poll.
    clock.advance(3s);
    settle();
    EXPECT_EQ(pc()->statsCalls, 0);  // not before connected

    pc()->setStateForTests(PeerConnectionState::connected);
    clock.advance(1s);
    settle();
    EXPECT_EQ(pc()->statsCalls, 1);
    // A round trip of 0.004 s gives 4 ms, "video/H264" gives the codec H264, two host candidates
    // give p2p, and zero bytes and frames give 0 kbps and 0 fps.
    EXPECT_EQ(engine->state().stats, (SessionStats{.rttMs = 4,
                                                   .width = 1280,
                                                   .height = 720,
                                                   .fps = 0,
                                                   .kbps = 0,
                                                   .codec = "H264",
                                                   .transport = Transport::p2p}));
    pc()->stats = videoReports("inbound-rtp", 250'000, 30);
    clock.advance(1s);
    settle();
    // 250,000 bytes in one second is 250,000 × 8 / 1000 = 2000 kbps, and 30 decoded frames in that
    // second is 30 fps.
    EXPECT_EQ(engine->state().stats.kbps, 2000);
    EXPECT_EQ(engine->state().stats.fps, 30);
    // Index 2 is the stats channel.
    EXPECT_TRUE(channels[2]->sent.empty());  // only the host sends figures

    // Reconnecting and connected again restarts the poll (one timer, not two).
    pc()->setStateForTests(PeerConnectionState::disconnected);
    pc()->setStateForTests(PeerConnectionState::connected);
    clock.advance(1s);
    settle();
    // After the restart only one poll ran in that second, so the count is 3 and not 4.
    EXPECT_EQ(pc()->statsCalls, 3);

    pc()->failures["getStats"] = "no reports";
    clock.advance(1s);
    settle();
    EXPECT_TRUE(logged(logs.lines, "peraview: stats failed: no reports"));
}

// The host sends each sample on the stats channel, encrypted for the peer, and skips the send
// while the channel is closed but goes on polling.
TEST_F(SessionMediaTest, HostSendsItsFiguresEncryptedOnTheStatsChannel)
{
    auto engine = startedHost({R::control});
    auto stats = channels[2];
    ASSERT_EQ(stats->label(), "stats");
    pc()->stats = videoReports("outbound-rtp", 0, 0);
    clock.advance(1s);
    settle();
    // 125,000 bytes in one second is 1000 kbps; fps comes from the report's framesPerSecond of 30.
    pc()->stats = videoReports("outbound-rtp", 125'000, 0);
    clock.advance(1s);
    settle();
    ASSERT_EQ(stats->sent.size(), 2u);
    const QByteArray& frame = stats->sent.back();
    // Decrypting with the peer's key shows that the frame was encrypted for the other side.
    const std::string text = peer->decryptText(
        ByteView(reinterpret_cast<const std::uint8_t*>(frame.constData()), static_cast<std::size_t>(frame.size())));
    EXPECT_EQ(parseJsonObject(text), (Json{{"fps", 30}, {"kbps", 1000}, {"w", 1280}, {"h", 720}}));
    EXPECT_EQ(engine->state().stats.kbps, 1000);

    // A closed channel gets nothing, and the poll goes on.
    stats->setStateForTests(DataChannelState::closed);
    clock.advance(1s);
    settle();
    EXPECT_EQ(stats->sent.size(), 2u);
    EXPECT_EQ(pc()->statsCalls, 3);
}

}  // namespace
}  // namespace pv::test
