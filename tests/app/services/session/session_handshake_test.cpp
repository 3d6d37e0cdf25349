// The two handshakes, the phases and their timing, the end and the clean-up, on fakes.
#include "tests/app/services/session/session_test_fixture.h"

#include "app/protocol/bye_message.h"
#include "app/protocol/connect_message.h"
#include "app/protocol/ice_message.h"
#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "tests/support/run_task.h"

#include <chrono>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using R = SessionRight;

// Uses SessionTest as it is; each test below covers one step of the start, the connection or the
// end.
class SessionHandshakeTest : public SessionTest {};

// With signaling not yet connected, a client fails inside startAsClient without sending a request
// or creating a connection.
TEST_F(SessionHandshakeTest, ClientWhileSignalingIsNotConnectedFailsAtOnceAndSendsNothing)
{
    signaling.setStatus(SignalingStatus::connecting);
    auto engine = makeEngine(SessionRole::client);
    // The task finishes at once, since nothing needs to be awaited.
    runTask(engine->startAsClient("session", host.id, "pw", {R::control}));
    EXPECT_EQ(engine->phase(), SessionPhase::failed);
    EXPECT_EQ(engine->state().errorCode, "signaling_offline");
    EXPECT_EQ(engine->state().endReason, "signaling_offline");
    EXPECT_TRUE(signaling.sent.empty());
    EXPECT_EQ(pc(), nullptr);
}

// The request carries the controller's identity, the rights asked, a fresh nonce and a proof that
// the host can check against the password.
TEST_F(SessionHandshakeTest, ClientRequestCarriesIdentityRightsAndAValidProof)
{
    auto engine = makeEngine(SessionRole::client);
    std::vector<SessionPhase> phases;
    QObject::connect(engine.get(), &SessionEngine::phaseChanged, [&](SessionPhase p) { phases.push_back(p); });
    // The task stays suspended while it waits for an answer, but the request has already gone out
    // by the time the call returns.
    auto start = engine->startAsClient("session", host.id, "pw", {R::control, R::files});

    // Both phase changes are emitted before the start suspends.
    EXPECT_EQ(phases, (std::vector{SessionPhase::requesting, SessionPhase::waitingAcceptance}));
    const auto requests = signaling.sentOf<ConnectMessage>();
    ASSERT_EQ(requests.size(), 1u);
    const ConnectMessage& r = requests[0];
    EXPECT_EQ(r.req, engine->state().requestId);
    // 36 characters, the length of a UUID written with hyphens.
    EXPECT_EQ(r.req.size(), 36u);
    EXPECT_EQ(r.hostId, host.id);
    // The identity holds the id, display name, initials, base64 public key and platform of the
    // controller.
    EXPECT_EQ(r.from, (RemotePeer{controller.id, "Ana Lima", "AL", controller.keys.publicKeyBase64(), "linux"}));
    EXPECT_EQ(r.rights, (std::vector{R::control, R::files}));
    EXPECT_EQ(r.auth.kind, "session");
    EXPECT_EQ(base64::decode(r.auth.nonce).size(), 16u);
    // The proof covers the controller id, the host id, the nonce and the password, in that order
    // of arguments.
    EXPECT_TRUE(
        crypto.verifyProof(base64::decode(r.auth.proof), controller.id, host.id, base64::decode(r.auth.nonce), "pw"));
    // Control was asked for, so the session is not view-only.
    EXPECT_FALSE(engine->state().viewOnly);

    // A "trusted" request sends an empty proof whatever password is passed, and a request without
    // control is view-only from the start.
    auto trusted = makeEngine(SessionRole::client);
    auto start2 = trusted->startAsClient("trusted", host.id, "ignored", {R::files});
    EXPECT_EQ(signaling.sentOf<ConnectMessage>().back().auth.proof, "");
    EXPECT_TRUE(trusted->state().viewOnly);
}

// Acceptance stores the granted rights and the host key, opens the channels and receivers, and
// sends an offer whose SDP text puts H.264 first.
TEST_F(SessionHandshakeTest, AcceptanceDerivesTheKeyAndOffersThreeChannelsAndTwoReceivers)
{
    auto engine = makeEngine(SessionRole::client);
    auto start = engine->startAsClient("session", host.id, "pw", {R::control, R::files, R::clipboard});
    const auto request = signaling.sentOf<ConnectMessage>().back();
    // The offer the connection makes lists VP8 before H.264; only the text sent is reordered.
    const std::string sdp =
        "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 102\r\na=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:102 H264/90000\r\n";
    // Every fake connection created from now on produces this SDP as its offer.
    rtc.sdpOfNewConnections = sdp;
    // The host grants files and clipboard but not control, which was asked for.
    signaling.deliver(acceptance(request.req, {R::files, R::clipboard}));
    runTask(std::move(start));
    ASSERT_NE(pc(), nullptr);

    const SessionState& s = engine->state();
    EXPECT_EQ(s.phase, SessionPhase::connecting);
    // The granted rights replace the ones asked; without control the session is view-only and
    // control counts as refused.
    EXPECT_EQ(s.rights, (std::vector{R::files, R::clipboard}));
    EXPECT_TRUE(s.viewOnly);
    EXPECT_TRUE(s.controlRefused);
    EXPECT_EQ(s.remote.pubkey, host.keys.publicKeyBase64());
    // The fingerprint is built from both public keys, controller key first; the host test below
    // checks the same value.
    EXPECT_EQ(s.fingerprint, crypto.fingerprint(controller.keys.publicKey, host.keys.publicKey));

    FakePeerConnection& c = *pc();
    // Control and files are ordered and stats is unordered; none sets a retransmit limit.
    ASSERT_EQ(c.channelRequests.size(), 3u);
    EXPECT_EQ(c.channelRequests[0].first, "control");
    EXPECT_TRUE(c.channelRequests[0].second.ordered);
    EXPECT_EQ(c.channelRequests[1].first, "files");
    EXPECT_TRUE(c.channelRequests[1].second.ordered);
    EXPECT_EQ(c.channelRequests[2].first, "stats");
    EXPECT_FALSE(c.channelRequests[2].second.ordered);
    for (const auto& request : c.channelRequests) EXPECT_FALSE(request.second.maxRetransmits);
    // One receive-only transceiver for video, then one for audio.
    EXPECT_EQ(c.receiveOnlyKinds, (std::vector{MediaKind::video, MediaKind::audio}));
    EXPECT_EQ(c.configuration.bundlePolicy, "max-bundle");
    EXPECT_EQ(c.configuration.iceTransportPolicy, "all");

    ASSERT_EQ(c.localDescriptions.size(), 1u);
    // The connection keeps its own order; only the text sent to the host is changed.
    EXPECT_EQ(c.localDescriptions[0].sdp, sdp);
    const auto offers = signaling.sentOf<SdpMessage>();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].req, request.req);
    EXPECT_EQ(offers[0].to, host.id);
    EXPECT_EQ(offers[0].desc.type, "offer");
    // The m= line now lists 102 before 96, so the host sees H.264 as preferred.
    EXPECT_EQ(offers[0].desc.sdp,
              "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 102 96\r\na=rtpmap:96 VP8/90000\r\n"
              "a=rtpmap:102 H264/90000\r\n");
}

// Each way the wait for an answer ends gives the error code that is also the end reason; only a
// service error sets a retry delay.
TEST_F(SessionHandshakeTest, AnswerWaitEndsInTheRightFailure)
{
    struct Case {
        const char* name;
        std::function<void(FakeSignalingLink&, const std::string& req)> act;
        std::string errorCode;
        // The retry delay the error message carried, 0 for every other case.
        std::int64_t retryAfter;
    };
    const std::vector<Case> cases = {
        {"refusal without reason",
         [](FakeSignalingLink& s, const std::string& req) {
             AnswerMessage a;
             a.req = req;
             s.deliver(a);
         },
         "declined", 0},
        {"refusal with reason",
         [](FakeSignalingLink& s, const std::string& req) {
             AnswerMessage a;
             a.req = req;
             a.reason = "bad_password";
             s.deliver(a);
         },
         "bad_password", 0},
        {"service error for the request",
         [](FakeSignalingLink& s, const std::string& req) {
             s.deliver(ErrorMessage("rate_limited", "slow down", 42, req));
         },
         "rate_limited", 42},
        {"no answer in 65 s", [this](FakeSignalingLink&, const std::string&) { clock.advance(65s); }, "timeout", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = makeEngine(SessionRole::client);
        auto start = engine->startAsClient("session", host.id, "pw", {R::control});
        // The request id is known as soon as the request has gone out, so each case can address
        // its answer to it.
        c.act(signaling, engine->state().requestId);
        runTask(std::move(start));
        EXPECT_EQ(engine->phase(), SessionPhase::failed);
        EXPECT_EQ(engine->state().errorCode, c.errorCode);
        EXPECT_EQ(engine->state().endReason, c.errorCode);
        EXPECT_EQ(engine->state().retryAfter, c.retryAfter);
        // No case gets as far as creating a connection.
        EXPECT_EQ(pc(), nullptr);
    }
}

// Messages addressed to another request change nothing, and the wait runs until 65 seconds and no
// less.
TEST_F(SessionHandshakeTest, MessagesOfOtherRequestsAreIgnoredAndTheWaitLastsSixtyFiveSeconds)
{
    auto engine = makeEngine(SessionRole::client);
    auto start = engine->startAsClient("session", host.id, "pw", {R::control});
    // A request id that differs from the one the engine generated.
    const std::string other = "00000000-0000-4000-8000-000000000000";
    AnswerMessage refusal;
    refusal.req = other;
    signaling.deliver(refusal);
    signaling.deliver(ErrorMessage("busy", "", 0, other));
    ByeMessage bye;
    bye.req = other;
    signaling.deliver(bye);
    SdpMessage sdp;
    sdp.req = other;
    signaling.deliver(sdp);
    // 64,900 ms is 100 ms short of the 65-second limit.
    clock.advance(64'900ms);
    settle();
    EXPECT_EQ(engine->phase(), SessionPhase::waitingAcceptance);

    // The acceptance still works after the foreign messages; control was granted, so the session
    // is neither view-only nor refused.
    signaling.deliver(acceptance(engine->state().requestId, {R::control}));
    runTask(std::move(start));
    EXPECT_EQ(engine->phase(), SessionPhase::connecting);
    EXPECT_FALSE(engine->state().viewOnly);
    EXPECT_FALSE(engine->state().controlRefused);
}

// If the session ends or is disposed while the offer is still being made, the finished offer is
// dropped and the connection is closed and deleted.
TEST_F(SessionHandshakeTest, NoOfferGoesOutAfterAnEndOrDisposeWhileItWasMade)
{
    for (const bool dispose : {true, false}) {
        SCOPED_TRACE(dispose ? "dispose" : "end");
        // Each case counts only the messages it sent itself.
        signaling.sent.clear();
        // Making the offer and closing the connection both take a while, as they do on a real one.
        rtc.holdOfNewConnections = {"createOffer", "close"};
        auto engine = makeEngine(SessionRole::client);
        auto start = engine->startAsClient("session", host.id, "pw", {R::control});
        signaling.deliver(acceptance(engine->state().requestId, {R::control}));
        // Lets the acceptance create the connection, whose offer now waits.
        settle();
        ASSERT_NE(pc(), nullptr);
        QPointer<FakePeerConnection> connection = pc();

        // end is a coroutine kept pending here, while dispose returns at once.
        std::optional<QCoro::Task<>> ending;
        if (dispose)
            engine->dispose();
        else
            ending.emplace(engine->end("ended_by_client"));
        // The offer completes only after the session is over, so the engine must discard it.
        connection->releaseHeldForTests();
        settle();
        runTask(std::move(start));
        if (ending) runTask(std::move(*ending));
        EXPECT_TRUE(signaling.sentOf<SdpMessage>().empty());
        EXPECT_EQ(connection, nullptr);  // closed and gone
    }
}

TEST_F(SessionHandshakeTest, AnAnswerWithoutUsableKeyFailsTheStart)
{
    auto engine = makeEngine(SessionRole::client);
    auto start = engine->startAsClient("session", host.id, "pw", {R::control});
    AnswerMessage answer = acceptance(engine->state().requestId, {R::control});
    answer.hostPubkey = "not base64!";
    signaling.deliver(answer);
    // The invalid base64 host key makes the start task throw FormatError instead of failing the
    // session.
    EXPECT_THROW(runTask(std::move(start)), FormatError);
}

// The host answers with its own key and the granted rights, starts capture, and reaches the same
// fingerprint as the client.
TEST_F(SessionHandshakeTest, HostAcceptsWithItsKeyAndBothSidesShowOneFingerprint)
{
    auto engine = startedHost({R::control, R::clipboard}, false);
    const SessionState& s = engine->state();
    EXPECT_EQ(s.phase, SessionPhase::connecting);
    // The request id comes from the incoming request, not from a new one.
    EXPECT_EQ(s.requestId, incomingRequest({}).req);
    EXPECT_EQ(s.remote.pvId, controller.id);
    EXPECT_EQ(s.fingerprint, crypto.fingerprint(controller.keys.publicKey, host.keys.publicKey));

    const auto answers = signaling.sentOf<AnswerMessage>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].accepted);
    EXPECT_EQ(answers[0].rights, (std::vector{R::control, R::clipboard}));
    EXPECT_EQ(answers[0].hostPubkey, host.keys.publicKeyBase64());

    // Capture: keys released first, the native screen list, the pointer shape asked for, then the screen
    // with its system audio at 30 fps.
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"releaseAll", "listScreens", "cursorImage"}));
    // The native side of the fixture reports two screens.
    ASSERT_EQ(s.screens.size(), 2u);
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    // Capture asks for 30 frames per second with the pointer shown.
    EXPECT_EQ(rtc.devices.displayRequests[0].frameRate, 30);
    EXPECT_TRUE(rtc.devices.displayRequests[0].cursorShown);
    // A single sender carries the screen.
    EXPECT_EQ(pc()->activeSenders.size(), 1u);

    // The host state goes out when the control channel opens: the peer decrypts it with its own key.
    EXPECT_EQ(takeSentTags(), (std::vector<std::string>{"host_info", "screens", "rights"}));
}

// When the native screen list is not implemented, the capture sources become the screens.
TEST_F(SessionHandshakeTest, HostWithoutNativeScreensListsTheCaptureSources)
{
    // Every native call answers notImplemented.
    native.answer = [](const MethodCall&, MethodResult& r) { r.notImplemented(); };
    // Two 800×600 sources side by side, each with its id and name.
    rtc.devices.sources = {{"s0", "Left", 0, 0, 800, 600}, {"s1", "Right", 800, 0, 800, 600}};
    auto engine = startedHost({R::files});
    // Each source becomes a screen numbered by its position and keeps its name and source id.
    EXPECT_EQ(engine->state().screens,
              (std::vector<ScreenInfo>{{0, "Left", 0, 0, true, "s0"}, {1, "Right", 0, 0, false, "s1"}}));
}

TEST_F(SessionHandshakeTest, HostWhoseCaptureFailsRefusesBusy)
{
    // The display capture request fails with this message.
    rtc.devices.displayError = "no display";
    nonce = crypto.randomNonce();
    auto engine = makeEngine(SessionRole::host);
    runTask(engine->startAsHost(incomingRequest({R::control}), {R::control}));
    // The host fails locally with capture_failed but tells the controller only "busy".
    EXPECT_EQ(engine->phase(), SessionPhase::failed);
    EXPECT_EQ(engine->state().errorCode, "capture_failed");
    const auto answers = signaling.sentOf<AnswerMessage>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].accepted);
    EXPECT_EQ(answers[0].reason, "busy");
    EXPECT_TRUE(answers[0].rights.empty());
    // No rights and no host key go out with the refusal.
    EXPECT_FALSE(answers[0].hostPubkey);
    EXPECT_TRUE(logged(logs.lines, "peraview: capture failed: no display"));
}

// verifyIncoming checks the proof against a stored password hash and the session password; refuse
// answers a request with a reason.
TEST_F(SessionHandshakeTest, VerifyAndRefuseAnIncomingRequest)
{
    nonce = crypto.randomNonce();
    auto engine = makeEngine(SessionRole::host);
    const IncomingMessage request = incomingRequest({R::control});
    // With no stored hash, the session password "pw" matches the proof: session.
    EXPECT_EQ(engine->verifyIncoming(request, std::nullopt, "pw"), ProofResult::session);
    // The stored SHA-256 hex of "pw" matches even though the session password is "other":
    // permanent.
    EXPECT_EQ(engine->verifyIncoming(request, crypto.sha256Hex(toBytes("pw")), "other"), ProofResult::permanent);
    // Neither password matches: invalid.
    EXPECT_EQ(engine->verifyIncoming(request, std::nullopt, "other"), ProofResult::invalid);

    engine->refuse(request, "bad_password");
    const auto answers = signaling.sentOf<AnswerMessage>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].req, request.req);
    EXPECT_FALSE(answers[0].accepted);
    EXPECT_TRUE(answers[0].rights.empty());
    EXPECT_EQ(answers[0].reason, "bad_password");
}

// The host answers each offer, including renegotiations, adds remote candidates, logs a candidate
// that fails, and sends its own candidates to the controller.
TEST_F(SessionHandshakeTest, HostAnswersEveryOfferAndTakesCandidates)
{
    auto engine = startedHost({R::control});
    // The answer the fake makes lists 96 before 100, where 100 is H.264.
    pc()->nextSdp = "a=rtpmap:100 H264/90000\r\nm=video 9 RTP/AVP 96 100";
    SdpMessage offer;
    offer.req = engine->state().requestId;
    offer.desc = {"offer", "v=offer"};
    signaling.deliver(offer);
    settle();
    // A second offer for the same request is a renegotiation and gets its own answer.
    offer.desc = {"offer", "v=renegotiated"};
    signaling.deliver(offer);
    settle();
    EXPECT_EQ(pc()->remoteDescriptions.size(), 2u);
    const auto answers = signaling.sentOf<SdpMessage>();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].to, controller.id);
    EXPECT_EQ(answers[1].desc.type, "answer");
    // The answer is reordered the same way as the client's offer: 100, the H.264 payload, comes
    // first.
    EXPECT_EQ(answers[1].desc.sdp, "a=rtpmap:100 H264/90000\r\nm=video 9 RTP/AVP 100 96");

    IceMessage ice;
    ice.req = engine->state().requestId;
    ice.cand = {"candidate:1 1 udp 1 127.0.0.1 5000 typ host", "0", 0};
    signaling.deliver(ice);
    // The second add of the candidate fails; it is logged and the session continues.
    pc()->failures["addIceCandidate"] = "bad candidate";
    signaling.deliver(ice);
    settle();
    ASSERT_EQ(pc()->addedCandidates.size(), 1u);
    EXPECT_EQ(pc()->addedCandidates[0], (IceCandidate{"candidate:1 1 udp 1 127.0.0.1 5000 typ host", "0", 0}));
    EXPECT_TRUE(logged(logs.lines, "peraview: addCandidate failed: bad candidate"));

    // Local candidates go to the controller.
    pc()->emitCandidateForTests({"candidate:2 1 udp 1 127.0.0.1 5001 typ host", "0", 0});
    const auto sentIce = signaling.sentOf<IceMessage>();
    ASSERT_EQ(sentIce.size(), 1u);
    EXPECT_EQ(sentIce[0].to, controller.id);
    EXPECT_EQ(sentIce[0].cand.sdpMLineIndex, 0);
}

// A disconnect restarts ICE and waits 30 seconds; coming back keeps the first connection time, and
// missing the grace ends the session with "network".
TEST_F(SessionHandshakeTest, ReconnectingWithinThirtySecondsKeepsConnectedAtAfterwardsEndsWithNetwork)
{
    auto engine = startedClient({R::control}, {R::control});
    ASSERT_EQ(engine->phase(), SessionPhase::connected);
    const DateTime connectedAt = *engine->state().connectedAt;

    clock.advance(5s);
    // Disconnected moves to reconnecting and restarts ICE once.
    pc()->setStateForTests(PeerConnectionState::disconnected);
    EXPECT_EQ(engine->phase(), SessionPhase::reconnecting);
    EXPECT_EQ(pc()->restartIceCalls, 1);
    // 29 seconds in, still inside the grace, the connection returns.
    clock.advance(29s);
    pc()->setStateForTests(PeerConnectionState::connected);
    EXPECT_EQ(engine->phase(), SessionPhase::connected);
    // connectedAt does not change, so elapsed time counts from the first connection.
    EXPECT_EQ(*engine->state().connectedAt, connectedAt);

    pc()->setStateForTests(PeerConnectionState::disconnected);
    pc()->setStateForTests(PeerConnectionState::failed);  // the controller keeps trying during the grace
    EXPECT_EQ(engine->phase(), SessionPhase::reconnecting);
    // 29,999 ms is still inside the grace; the next millisecond reaches 30 seconds.
    clock.advance(29'999ms);
    EXPECT_EQ(engine->phase(), SessionPhase::reconnecting);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(engine->phase(), SessionPhase::ended);
    EXPECT_EQ(engine->state().endReason, "network");
    // No bye is sent when the session ends for the network.
    EXPECT_TRUE(signaling.sentOf<ByeMessage>().empty());
    // elapsed is endedAt minus the connection time kept above.
    EXPECT_EQ(engine->elapsed(), *engine->state().endedAt - connectedAt);
}

// A host does not wait through a grace: failed ends its session at once.
TEST_F(SessionHandshakeTest, HostEndsWithNetworkWhenTheConnectionFails)
{
    auto engine = startedHost({R::control});
    pc()->setStateForTests(PeerConnectionState::failed);
    settle();
    EXPECT_EQ(engine->phase(), SessionPhase::ended);
    EXPECT_EQ(engine->state().endReason, "network");
}

// The end sends one "end" message on the control channel and one bye, even when end is called
// twice; a received bye ends the other side without a bye in return.
TEST_F(SessionHandshakeTest, EndTellsThePeerOnceAndAByeEndsWithoutAnswer)
{
    auto engine = startedClient({R::control}, {R::control});
    // Discards the control messages sent during the start.
    takeSentControl();
    runTask(engine->end("ended_by_client"));
    // The second end adds neither a message nor a bye.
    runTask(engine->end("ended_by_client"));
    EXPECT_EQ(engine->phase(), SessionPhase::ended);
    EXPECT_EQ(engine->state().endReason, "ended_by_client");
    const auto sent = takeSentControl();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Json{{"t", "end"}, {"reason", "ended_by_client"}}));
    const auto byes = signaling.sentOf<ByeMessage>();
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byes[0].to, host.id);
    EXPECT_EQ(byes[0].reason, "ended_by_client");
    EXPECT_EQ(pc(), nullptr);  // closed and forgotten

    auto hosted = startedHost({R::control});
    ByeMessage bye;
    bye.req = hosted->state().requestId;
    bye.reason = "ended_by_client";
    signaling.deliver(bye);
    settle();
    EXPECT_EQ(hosted->phase(), SessionPhase::ended);
    EXPECT_EQ(hosted->state().endReason, "ended_by_client");
    // The single bye is the client's from above; the host sent none back.
    EXPECT_EQ(signaling.sentOf<ByeMessage>().size(), 1u);
}

// Ending the session first releases keys, turns off the privacy screen and the input block, then
// closes control, files and stats, and then the connection; a later dispose repeats none of it.
TEST_F(SessionHandshakeTest, CleanUpGivesBackInputThenClosesTheChannelsInOrder)
{
    auto engine = startedHost({R::control, R::files});
    // The controller turns privacy on, so the clean-up has a privacy screen to turn off.
    deliverControl({{"t", "privacy"}, {"on", true}});
    // Forgets the native calls made during the start.
    native.calls.clear();

    std::vector<std::string> order;
    // Records each native method with its argument so the order can be compared.
    native.answer = [&order](const MethodCall& call, MethodResult& r) {
        order.push_back(call.method + (call.argument.isNull() ? "" : " " + call.argument.describe()));
        r.success();
    };
    for (const auto& channel : channels) {
        QObject::connect(channel.get(), &DataChannel::stateChanged, [&order, channel](DataChannelState s) {
            if (s == DataChannelState::closed) order.push_back("close " + channel->label());
        });
    }
    QObject::connect(pc(), &PeerConnection::connectionStateChanged, [&order](PeerConnectionState s) {
        if (s == PeerConnectionState::closed) order.push_back("close peer connection");
    });
    runTask(engine->end("ended_by_host"));
    EXPECT_EQ(order,
              (std::vector<std::string>{"releaseAll", "setPrivacyScreen {on: false}", "blockInput {on: false}",
                                        "close control", "close files", "close stats", "close peer connection"}));
    // The privacy state is cleared as well.
    EXPECT_FALSE(engine->state().privacy);

    // A second clean-up (dispose after the end) gives nothing back twice.
    order.clear();
    engine->dispose();
    settle();
    EXPECT_TRUE(order.empty());
}

// dispose makes a waiting start return at once; later messages and end then change nothing and
// emit no change signal.
TEST_F(SessionHandshakeTest, DisposeStopsNotificationAndReleasesAWaitingStart)
{
    auto engine = makeEngine(SessionRole::client);
    int changes = 0;
    QObject::connect(engine.get(), &SessionEngine::changed, [&changes] { ++changes; });
    auto start = engine->startAsClient("session", host.id, "pw", {R::control});
    // Counts the changes from the start so that only later ones are compared.
    const int before = changes;
    engine->dispose();
    runTask(std::move(start));  // returns without waiting 65 s
    // This acceptance arrives after dispose and is ignored, so no connection is created.
    signaling.deliver(acceptance(engine->state().requestId, {R::control}));
    runTask(engine->end("ended_by_client"));
    settle();
    EXPECT_EQ(engine->phase(), SessionPhase::waitingAcceptance);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(pc(), nullptr);
}

// Destroying the engine while the start waits leaves no timer running once the 65 seconds have
// passed.
TEST_F(SessionHandshakeTest, AnEngineDestroyedWhileWaitingLeavesNothingBehind)
{
    auto engine = makeEngine(SessionRole::client);
    auto start = engine->startAsClient("session", host.id, "pw", {R::control});
    engine.reset();
    clock.advance(65s);
    runTask(std::move(start));
    EXPECT_EQ(clock.activeTimers(), 0);
}

}  // namespace
}  // namespace pv::test
