// Two real webrtcbin peer connections in one process, on loopback only.
#include "peer_pair.h"

#include "app/services/webrtc/gst_local_track.h"
#include "app/services/webrtc/gst_remote_track.h"
#include "app/services/webrtc/video_renderer.h"
#include "tests/support/webrtc/gst_probes.h"

#include <gtest/gtest.h>

#include "coturn.h"

#include <algorithm>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

struct Channels {
    std::shared_ptr<DataChannel> control, files, stats;
};

Channels createSessionChannels(PeerConnection& pc)
{
    return {pc.createDataChannel("control", DataChannelInit{true, {}}),
            pc.createDataChannel("files", DataChannelInit{true, {}}),
            pc.createDataChannel("stats", DataChannelInit{false, {}})};
}

void addReceiveOnly(PeerConnection& pc)
{
    pc.addReceiveOnlyTransceiver(MediaKind::video);
    pc.addReceiveOnlyTransceiver(MediaKind::audio);
}

std::shared_ptr<MediaStream> captureScreen(PeerPair& pair, int fps = 30)
{
    DisplayMediaConstraints c;
    c.frameRate = fps;
    c.audio = true;
    return QCoro::waitFor(pair.factory.mediaDevices().getDisplayMedia(c));
}

TEST(MediaDevicesTest, ScreensAreTheXRandRMonitorsAndCaptureStartsOnEach)
{
    TestRtcFactory factory({.fakeMedia = false, .pulseAudio = false});
    const auto sources = QCoro::waitFor(factory.mediaDevices().desktopSources());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0], (DesktopSource{"screen:0", "LEFT", 0, 0, 1280, 720}));
    EXPECT_EQ(sources[1], (DesktopSource{"screen:1", "RIGHT", 1280, 0, 1280, 720}));

    DisplayMediaConstraints second;
    second.sourceId = "screen:1";
    second.frameRate = 5;
    auto stream = QCoro::waitFor(factory.mediaDevices().getDisplayMedia(second));
    ASSERT_EQ(stream->tracks().size(), 1u);
    auto* track = dynamic_cast<gst::GstLocalTrack*>(stream->tracks()[0].get());
    ASSERT_TRUE(track);
    EXPECT_GT(gst::GstLocalTrackProbe::samples(*track), 0u);
    stream->dispose();
    EXPECT_TRUE(track->isEnded());

    second.sourceId = "screen:7";
    EXPECT_TRUE(errorOf(factory.mediaDevices().getDisplayMedia(second)));
}

TEST(PeerConnectionTest, NegotiatesChannelsAndCarriesBinaryMessagesBothWays)
{
    PeerPair pair;
    Channels ours = createSessionChannels(*pair.controller);
    addReceiveOnly(*pair.controller);
    ASSERT_TRUE(pair.negotiateAndConnect());
    ASSERT_TRUE(waitUntil([&] { return pair.hostChannels.size() == 3; }));
    ASSERT_FALSE(pair.controllerCandidates.empty());
    for (auto& c : pair.controllerCandidates) {
        EXPECT_EQ(c.candidate.rfind("candidate:", 0), 0u) << c.candidate;
        EXPECT_FALSE(c.sdpMid.empty()) << c.candidate;
    }

    std::map<std::string, std::shared_ptr<DataChannel>> theirs;
    for (auto& ch : pair.hostChannels) theirs[ch->label()] = ch;
    EXPECT_TRUE(theirs["control"]->ordered());
    EXPECT_TRUE(theirs["files"]->ordered());
    EXPECT_FALSE(theirs["stats"]->ordered());
    ASSERT_TRUE(waitUntil([&] {
        return ours.control->state() == DataChannelState::open && theirs["control"]->state() == DataChannelState::open;
    }));

    std::vector<QByteArray> atHost, atController;
    QObject::connect(theirs["control"].get(), &DataChannel::messageReceived, [&](const QByteArray& d, bool binary) {
        EXPECT_TRUE(binary);
        atHost.push_back(d);
    });
    QObject::connect(ours.control.get(), &DataChannel::messageReceived,
                     [&](const QByteArray& d, bool) { atController.push_back(d); });
    const QByteArray full(DataChannel::maxMessageSize, '\x5a');
    ours.control->send(QByteArray("\x00\x01\xff", 3));
    ours.control->send(full);
    theirs["control"]->send(QByteArray("pong"));
    ASSERT_TRUE(waitUntil([&] { return atHost.size() == 2 && atController.size() == 1; }));
    EXPECT_EQ(atHost[0], QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(atHost[1], full);
    EXPECT_EQ(atController[0], QByteArray("pong"));

    // One byte over the limit is refused as a whole, never cut.
    EXPECT_THROW(ours.control->send(QByteArray(DataChannel::maxMessageSize + 1, 'x')), RtcError);

    // A burst on "files" queues up, is reported as buffered, and drains below the threshold.
    std::uint64_t received = 0;
    QObject::connect(theirs["files"].get(), &DataChannel::messageReceived,
                     [&](const QByteArray& d, bool) { received += static_cast<std::uint64_t>(d.size()); });
    bool low = false;
    QObject::connect(ours.files.get(), &DataChannel::bufferedAmountLow, [&] { low = true; });
    ours.files->setBufferedAmountLowThreshold(256 * 1024);
    std::uint64_t peak = 0;
    for (int i = 0; i < 64; ++i) {
        ours.files->send(full);
        peak = std::max(peak, ours.files->bufferedAmount());
    }
    EXPECT_GT(peak, 256u * 1024);
    ASSERT_TRUE(waitUntil([&] { return received == 64u * static_cast<std::uint64_t>(full.size()); }));
    EXPECT_TRUE(low);
    EXPECT_EQ(ours.files->bufferedAmount(), 0u);

    // Without media, webrtcbin has no ICE statistics: the selected pair still shows.
    const auto stats = QCoro::waitFor(pair.controller->getStats());
    auto transport = std::find_if(stats.begin(), stats.end(), [](auto& r) { return r.type == "transport"; });
    ASSERT_NE(transport, stats.end());
    EXPECT_TRUE(std::any_of(stats.begin(), stats.end(), [&](auto& r) {
        return r.type == "candidate-pair" && r.id == transport->values["selectedCandidatePairId"];
    }));
}

TEST(PeerConnectionTest, HostScreenArrivesAsDecodedFramesAndAudioFlows)
{
    PeerPair pair;
    auto screen = captureScreen(pair);
    ASSERT_EQ(screen->tracks().size(), 2u);
    for (auto& t : screen->tracks()) pair.host->addTrack(t, screen);
    createSessionChannels(*pair.controller);
    addReceiveOnly(*pair.controller);
    ASSERT_TRUE(pair.negotiateAndConnect());
    ASSERT_TRUE(waitUntil([&] { return pair.controllerTracks.size() == 2; }));

    VideoRenderer renderer;
    std::shared_ptr<MediaStream> video;
    for (auto& s : pair.controllerStreams) {
        if (s->firstTrack(MediaKind::video)) video = s;
    }
    ASSERT_TRUE(video);
    EXPECT_EQ(video->id(), screen->id()) << "the host's stream, with both its tracks";
    EXPECT_TRUE(video->firstTrack(MediaKind::audio));
    renderer.setStream(video);
    ASSERT_TRUE(waitUntil([&] { return !renderer.frame().isNull(); }));
    EXPECT_EQ(renderer.frameSize(), QSize(1280, 720));

    // Opus from the host's system audio (a tone here) decodes on the controller.
    auto audio = std::find_if(pair.controllerTracks.begin(), pair.controllerTracks.end(),
                              [](auto& t) { return t->kind() == MediaKind::audio; });
    ASSERT_NE(audio, pair.controllerTracks.end());
    auto* remoteAudio = dynamic_cast<gst::GstRemoteTrack*>(audio->get());
    ASSERT_TRUE(remoteAudio);
    EXPECT_TRUE(waitUntil([&] { return remoteAudio->counters().framesDecoded > 20; }));
}

std::shared_ptr<MediaStream> firstStreamWith(const std::vector<std::shared_ptr<MediaStream>>& streams, MediaKind kind)
{
    for (auto& s : streams) {
        if (s->firstTrack(kind)) return s;
    }
    return nullptr;
}

// A screen session: host sends screen + system audio; controller has the session's channels.
struct ScreenSession : PeerPair {
    explicit ScreenSession(RtcConfiguration configuration = loopback()) : PeerPair(std::move(configuration))
    {
        screen = captureScreen(*this);
        for (auto& t : screen->tracks()) host->addTrack(t, screen);
        channels = createSessionChannels(*controller);
        addReceiveOnly(*controller);
    }
    std::shared_ptr<RtpSender> hostVideoSender() const
    {
        for (auto& s : host->senders()) {
            if (s->kind() == MediaKind::video) return s;
        }
        return nullptr;
    }
    std::shared_ptr<MediaStream> screen;
    Channels channels;
};

const StatsReport* findReport(const std::vector<StatsReport>& reports, const std::string& type,
                              const std::function<bool(const StatsReport&)>& match = {})
{
    for (auto& r : reports) {
        if (r.type == type && (!match || match(r))) return &r;
    }
    return nullptr;
}

TEST(PeerConnectionTest, CameraAddedByRenegotiationReachesTheHostAndGoesWhenRemoved)
{
    ScreenSession session;
    ASSERT_TRUE(session.negotiateAndConnect());

    UserMediaConstraints camera;
    camera.video = true;
    auto stream = QCoro::waitFor(session.factory.mediaDevices().getUserMedia(camera));
    auto track = stream->firstTrack(MediaKind::video);
    ASSERT_TRUE(track);
    auto sender = session.controller->addTrack(track, stream);
    ASSERT_TRUE(QCoro::waitFor(session.negotiate()));
    ASSERT_TRUE(waitUntil([&] { return !session.hostTracks.empty(); }));

    VideoRenderer pictureInPicture;
    pictureInPicture.setStream(firstStreamWith(session.hostStreams, MediaKind::video));
    ASSERT_TRUE(waitUntil([&] { return !pictureInPicture.frame().isNull(); }));
    EXPECT_EQ(pictureInPicture.frameSize(), QSize(640, 480));
    EXPECT_TRUE(session.bothConnected());

    session.controller->removeTrack(sender);
    stream->dispose();
    ASSERT_TRUE(QCoro::waitFor(session.negotiate()));
    ASSERT_EQ(session.hostRemovedTracks.size(), 1u);
    EXPECT_EQ(session.hostRemovedTracks[0], session.hostTracks[0]);
    EXPECT_TRUE(session.hostTracks[0]->isEnded());
    EXPECT_TRUE(pictureInPicture.frame().isNull());
    EXPECT_TRUE(session.controller->senders().empty());
}

TEST(PeerConnectionTest, EncodingParametersChangeTheRunningVideo)
{
    ScreenSession session;
    ASSERT_TRUE(session.negotiateAndConnect());
    ASSERT_TRUE(waitUntil([&] { return firstStreamWith(session.controllerStreams, MediaKind::video) != nullptr; }));
    VideoRenderer renderer;
    renderer.setStream(firstStreamWith(session.controllerStreams, MediaKind::video));
    ASSERT_TRUE(waitUntil([&] { return renderer.frameSize() == QSize(1280, 720); }));

    auto sender = session.hostVideoSender();
    ASSERT_TRUE(sender);
    RtpParameters p = sender->parameters();
    ASSERT_EQ(p.encodings.size(), 1u);
    p.encodings[0].maxBitrate = 1'000'000;
    p.encodings[0].minBitrate = 500'000;
    p.encodings[0].maxFramerate = 10;
    p.encodings[0].scaleResolutionDownBy = 2.0;
    QCoro::waitFor(sender->setParameters(p));
    EXPECT_EQ(sender->parameters(), p);
    EXPECT_TRUE(waitUntil([&] { return renderer.frameSize() == QSize(640, 360); }));

    // Frame rate capped: about 10 decoded per second instead of 30.
    auto* video = dynamic_cast<gst::GstRemoteTrack*>(renderer.stream()->firstTrack(MediaKind::video).get());
    ASSERT_TRUE(video);
    QCoro::waitFor(Clock::system().sleep(1500ms));
    const double fps = video->counters().framesPerSecond;
    EXPECT_GE(fps, 6);
    EXPECT_LE(fps, 13);

    struct Bad {
        const char* what;
        RtpEncodingParameters encoding;
    };
    const Bad bad[] = {{"scale below 1", {{}, {}, {}, 0.5}},
                       {"zero frame rate", {{}, {}, 0.0, {}}},
                       {"negative bitrate", {-1, {}, {}, {}}},
                       {"min above max", {1000, 2000, {}, {}}}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(errorOf(sender->setParameters(RtpParameters{{b.encoding}}))) << b.what;
    }
    EXPECT_TRUE(errorOf(sender->setParameters(RtpParameters{}))) << "encoding count changed";
    EXPECT_EQ(sender->parameters(), p);
}

TEST(PeerConnectionTest, StatisticsDescribeTheVideoBothSidesSee)
{
    ScreenSession session;
    ASSERT_TRUE(session.negotiateAndConnect());
    std::vector<StatsReport> controller, host;
    // The round trip needs one heartbeat (sent every second).
    ASSERT_TRUE(waitUntil(
        [&] {
            controller = QCoro::waitFor(session.controller->getStats());
            auto* pair = findReport(controller, "candidate-pair");
            auto* in = findReport(controller, "inbound-rtp", [](auto& r) { return r.values["kind"] == "video"; });
            return pair && pair->values.contains("currentRoundTripTime") && in && in->values["framesDecoded"] > 10;
        },
        5s));
    host = QCoro::waitFor(session.host->getStats());

    auto* transport = findReport(controller, "transport");
    ASSERT_TRUE(transport);
    auto* pair = findReport(controller, "candidate-pair",
                            [&](auto& r) { return r.id == transport->values["selectedCandidatePairId"]; });
    ASSERT_TRUE(pair);
    EXPECT_LT(pair->values["currentRoundTripTime"].get<double>(), 0.5);
    auto* local =
        findReport(controller, "local-candidate", [&](auto& r) { return r.id == pair->values["localCandidateId"]; });
    auto* remote =
        findReport(controller, "remote-candidate", [&](auto& r) { return r.id == pair->values["remoteCandidateId"]; });
    ASSERT_TRUE(local && remote);
    EXPECT_EQ(local->values["candidateType"], "host");
    EXPECT_EQ(remote->values["candidateType"], "host");

    auto* in = findReport(controller, "inbound-rtp", [](auto& r) { return r.values["kind"] == "video"; });
    EXPECT_EQ(in->values["frameWidth"], 1280);
    EXPECT_EQ(in->values["frameHeight"], 720);
    EXPECT_GT(in->values["bytesReceived"].get<std::int64_t>(), 0);
    EXPECT_GT(in->values["framesPerSecond"].get<double>(), 10);
    auto* codec = findReport(controller, "codec", [&](auto& r) { return r.id == in->values["codecId"]; });
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->values["mimeType"], "video/H264");
    // No outbound video on the receiving side (webrtcbin lists one for its receive-only transceiver).
    EXPECT_FALSE(findReport(controller, "outbound-rtp", [](auto& r) { return r.values["kind"] == "video"; }));

    auto* out = findReport(host, "outbound-rtp", [](auto& r) { return r.values["kind"] == "video"; });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->values["frameWidth"], 1280);
    EXPECT_GT(out->values["bytesSent"].get<std::int64_t>(), 0);
    auto* outCodec = findReport(host, "codec", [&](auto& r) { return r.id == out->values["codecId"]; });
    ASSERT_TRUE(outCodec);
    EXPECT_EQ(outCodec->values["mimeType"], "video/H264");
    EXPECT_FALSE(findReport(host, "inbound-rtp", [](auto& r) { return r.values["kind"] == "video"; }));
}

TEST(PeerConnectionTest, RelayOnlyConnectionGoesThroughCoturn)
{
    Coturn turn;
    ASSERT_TRUE(turn.started()) << "turnserver did not start";
    RtcConfiguration relay = PeerPair::loopback();
    relay.iceServers = Json::array({turn.iceServer()});
    relay.iceTransportPolicy = "relay";
    ScreenSession session(relay);
    ASSERT_TRUE(session.negotiateAndConnect());
    for (auto& c : session.controllerCandidates)
        EXPECT_NE(c.candidate.find(" typ relay"), std::string::npos) << c.candidate;

    VideoRenderer renderer;
    ASSERT_TRUE(waitUntil([&] { return firstStreamWith(session.controllerStreams, MediaKind::video) != nullptr; }));
    renderer.setStream(firstStreamWith(session.controllerStreams, MediaKind::video));
    EXPECT_TRUE(waitUntil([&] { return !renderer.frame().isNull(); }));

    const auto stats = QCoro::waitFor(session.controller->getStats());
    auto* local = findReport(stats, "local-candidate");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->values["candidateType"], "relay");
}

TEST(PeerConnectionTest, WrongRelayCredentialsFailAtTheConnectDeadline)
{
    Coturn turn;
    ASSERT_TRUE(turn.started()) << "turnserver did not start";
    RtcConfiguration relay = PeerPair::loopback();
    relay.iceServers = Json::array({turn.iceServer(false)});
    relay.iceTransportPolicy = "relay";
    relay.connectTimeout = 3s;
    PeerPair pair(relay);
    createSessionChannels(*pair.controller);
    ASSERT_TRUE(QCoro::waitFor(pair.negotiate()));
    ASSERT_TRUE(waitUntil([&] { return pair.controller->connectionState() == PeerConnectionState::failed; }, 8s));
    EXPECT_EQ(pair.controllerStates.back(), PeerConnectionState::failed);
}

TEST(PeerConnectionTest, VanishedPeerBecomesDisconnectedThenFailed)
{
    RtcConfiguration quick = PeerPair::loopback();
    quick.silenceUntilDisconnected = 1s;
    quick.silenceUntilFailed = 3s;
    PeerPair pair(quick);
    createSessionChannels(*pair.controller);
    ASSERT_TRUE(pair.negotiateAndConnect());
    // Silence is not counted while heartbeats flow.
    QCoro::waitFor(Clock::system().sleep(2s));
    EXPECT_EQ(pair.controller->connectionState(), PeerConnectionState::connected);

    pair.host.reset();  // gone without a word
    ASSERT_TRUE(waitUntil([&] { return pair.controller->connectionState() == PeerConnectionState::failed; }, 8s));
    const auto& s = pair.controllerStates;
    auto disconnected = std::find(s.begin(), s.end(), PeerConnectionState::disconnected);
    ASSERT_NE(disconnected, s.end());
    EXPECT_EQ(std::find(disconnected, s.end(), PeerConnectionState::failed), s.end() - 1);
}

TEST(PeerConnectionTest, ASendingConnectionThatNeverConnectedStillCloses)
{
    // No local address: ICE finds no candidate, so the host's media stays blocked inside webrtcbin.
    PeerPair pair(RtcConfiguration{});
    createSessionChannels(*pair.controller);
    addReceiveOnly(*pair.controller);
    auto screen = captureScreen(pair);
    for (const auto& track : screen->tracks()) pair.host->addTrack(track, screen);
    ASSERT_TRUE(QCoro::waitFor(pair.negotiate()));
    QCoro::waitFor(Clock::system().sleep(500ms));
    ASSERT_NE(pair.host->connectionState(), PeerConnectionState::connected);
    pair.host.reset();  // returns instead of waiting forever for the blocked branch
    screen->dispose();
}

// A call still waiting when its object closes or goes resumes later, from the event loop, with an
// error: never inside close() or the destructor, whose object is half gone by then.
TEST(LifetimeTest, AWaitingCallResumesFromTheEventLoopWhenItsObjectClosesOrGoes)
{
    struct Outcome {
        bool done = false;
        std::string error;
    };
    const auto watch = [](QCoro::Task<> call, Outcome* out) -> QCoro::Task<> {
        try {
            co_await std::move(call);
        } catch (const std::exception& e) {
            out->error = e.what();
        }
        out->done = true;
    };

    PeerPair pair;
    Outcome offer;
    auto offering =
        watch([](PeerConnection* pc) -> QCoro::Task<> { co_await pc->createOffer(); }(pair.controller.get()), &offer);
    auto closing = pair.controller->close();
    EXPECT_FALSE(offer.done);
    ASSERT_TRUE(waitUntil([&] { return offer.done; }));
    EXPECT_EQ(offer.error, "peer connection closed");

    // A capture that gives nothing, destroyed while its start waits for the first sample.
    auto silent = std::make_unique<gst::GstLocalTrack>(MediaKind::video, "silent",
                                                       "appsrc is-live=true format=time ! appsink name=sink");
    Outcome start;
    auto starting = watch(silent->start(Clock::system(), 5s), &start);
    silent.reset();
    EXPECT_FALSE(start.done);
    ASSERT_TRUE(waitUntil([&] { return start.done; }));
    EXPECT_EQ(start.error, "capture stopped");
}

}  // namespace
}  // namespace pv::test
