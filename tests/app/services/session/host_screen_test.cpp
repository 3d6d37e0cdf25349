// The host's screen: quality modes on the encoder, switching the captured screen, the pointer shape.
#include "tests/app/services/session/session_test_fixture.h"

#include "app/services/session/quality_encoding.h"
#include "app/services/session/screen_sources.h"
#include "app/util/base64.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>

#include <chrono>

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using R = SessionRight;

// Fixture for host-side screen tests, adding helpers to pick a fake sender by media kind, to start
// a session with audio, and to give the capture sources that pair with the native screens.
class HostScreenTest : public SessionTest {
protected:
    // Default options with audio turned on, so the session also opens a sound sender and the tests
    // can check that screen and quality changes leave it untouched.
    static SessionOptions withAudio()
    {
        SessionOptions options;
        options.audioEnabled = true;
        return options;
    }
    // Scans the fake peer connection's active senders and returns the first one of the given kind,
    // or null when none exists; callers assert it is non-null before using it.
    std::shared_ptr<FakeRtpSender> sender(MediaKind kind) const
    {
        for (const auto& s : pc()->activeSenders) {
            if (s->kind() == kind) return s;
        }
        return nullptr;
    }
    // Capture sources that match the fixture's two native screens.
    void matchingSources()
    {
        // LEFT starts at x 0 and is 1920x1080, RIGHT starts at x 1920 and is 1280x1024, listed in
        // the same order as the native screens; pairing is order-sensitive, so swapping these
        // would leave every screen unpaired.
        rtc.devices.sources = {{"s0", "LEFT", 0, 0, 1920, 1080}, {"s1", "RIGHT", 1920, 0, 1280, 1024}};
    }
};

TEST_F(HostScreenTest, EachQualityModeSetsEveryVideoEncodingAndLeavesSoundAlone)
{
    struct Case {
        const char* mode;
        RtpEncodingParameters expected;
    };
    // Each row pairs a mode's wire name with the single encoding it must produce; row 1 (balanced)
    // is also the encoding a fresh session applies when capture starts.
    const Case cases[] = {
        {"fluid", {.maxBitrate = 8'000'000, .minBitrate = 1'000'000, .maxFramerate = 60, .scaleResolutionDownBy = 1.5}},
        {"balanced",
         {.maxBitrate = 12'000'000, .minBitrate = 2'000'000, .maxFramerate = 30, .scaleResolutionDownBy = 1.0}},
        {"quality",
         {.maxBitrate = 25'000'000, .minBitrate = 2'500'000, .maxFramerate = 30, .scaleResolutionDownBy = 1.0}},
    };
    // A host granted control, started with audio, so the test has both a video sender and an audio
    // sender.
    auto engine = startedHost({R::control}, true, withAudio());
    const auto video = sender(MediaKind::video);
    ASSERT_TRUE(video && sender(MediaKind::audio));
    // Capture start applies the new session's mode.
    ASSERT_EQ(video->parameterWrites.size(), 1u);
    // Capture start writes parameters exactly once, with the balanced encoding, so a new session
    // begins in balanced mode.
    EXPECT_EQ(video->parameterWrites[0].encodings.front(), cases[1].expected);

    for (const Case& c : cases) {
        deliverControl({{"t", "quality"}, {"mode", c.mode}});
        EXPECT_EQ(engine->state().quality, parseQualityMode(c.mode));
        // The video sender ends up with exactly one encoding equal to the expected one; nothing
        // from the earlier mode carries over.
        EXPECT_EQ(video->parameters().encodings, std::vector{c.expected}) << c.mode;
        // A sender with several encodings gets the settings on each of them.
        RtpEncodingParameters capped;
        capped.maxBitrate = 1;
        const RtpParameters several =
            withQuality(RtpParameters{{RtpEncodingParameters{}, capped}}, parseQualityMode(c.mode));
        EXPECT_EQ(several.encodings, (std::vector{c.expected, c.expected})) << c.mode;
        EXPECT_LE(*c.expected.maxFramerate, std::string(c.mode) == "fluid" ? 60 : 30);
    }
    // Across all three modes the audio sender never received a parameter write.
    EXPECT_TRUE(sender(MediaKind::audio)->parameterWrites.empty());

    // A mode of the same frame rate keeps the capture, so the settings go straight to the sender.
    video->nextError = "encoder busy";
    deliverControl({{"t", "quality"}, {"mode", "balanced"}});
    EXPECT_TRUE(logged(logs.lines, "peraview: setParameters failed: encoder busy"));
    EXPECT_EQ(engine->phase(), SessionPhase::connected);
}

TEST_F(HostScreenTest, NativeScreensArePairedWithCaptureSourcesOnlyWhenTheyAgree)
{
    // Two native screens whose sizes match the sources in the first case; each case below gets a
    // fresh copy of them.
    const std::vector<ScreenInfo> native{{0, "Ecran 1", 1920, 1080, true}, {1, "Ecran 2", 1280, 1024, false}};
    struct Case {
        const char* name;
        std::vector<DesktopSource> sources;
        bool paired;
    };
    // Pairing needs the same count and matching sizes in the same order; zero-sized sources count
    // as unknown and still pair. One source too few, a swapped order, or an empty list all fail.
    const Case cases[] = {
        {"same monitors", {{"a", "L", 0, 0, 1920, 1080}, {"b", "R", 1920, 0, 1280, 1024}}, true},
        {"sizes unknown", {{"a", "L", 0, 0, 0, 0}, {"b", "R", 0, 0, 0, 0}}, true},
        {"one source", {{"a", "L", 0, 0, 1920, 1080}}, false},
        {"other order", {{"b", "R", 1920, 0, 1280, 1024}, {"a", "L", 0, 0, 1920, 1080}}, false},
        {"no sources", {}, false},
    };
    for (const Case& c : cases) {
        // Copied per case because pairWithCaptureSources writes sourceId into the screens it is
        // given.
        std::vector<ScreenInfo> screens = native;
        EXPECT_EQ(pairWithCaptureSources(screens, c.sources), c.paired) << c.name;
        // On failure neither screen gets an id, not even screen 0 in the one-source case whose
        // size matches, so pairing is all or nothing.
        EXPECT_EQ(screens[0].sourceId, c.paired ? std::optional<std::string>("a") : std::nullopt) << c.name;
        EXPECT_EQ(screens[1].sourceId, c.paired ? std::optional<std::string>("b") : std::nullopt) << c.name;
    }
}

TEST_F(HostScreenTest, SwitchingToAPairedScreenCapturesItAndKeepsTheSound)
{
    matchingSources();
    // Files right only, without control, so the captured video must carry the pointer itself.
    auto engine = startedHost({R::files}, true, withAudio());
    // The picture and the native selection start on the same screen.
    EXPECT_EQ(native.callsOf("selectScreen").size(), 1u);
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    EXPECT_EQ(rtc.devices.displayRequests[0].sourceId, "s0");
    // The first stream's tracks are kept so the test can check later which of them get ended by
    // the switch and which survive it.
    const auto first = rtc.devices.streams.at(0);
    const auto oldVideo = first->firstTrack(MediaKind::video);
    const auto sound = first->firstTrack(MediaKind::audio);
    const auto video = sender(MediaKind::video);
    // Moving to quality mode before the switch lets the new capture's frame rate and re-applied
    // encoding be checked against that mode; the write count is taken after this change.
    deliverControl({{"t", "quality"}, {"mode", "quality"}});
    const std::size_t writes = video->parameterWrites.size();
    // Native calls are cleared so the check below sees only what the switch itself triggers.
    native.calls.clear();
    QSignalSpy changed(engine.get(), &SessionEngine::changed);

    deliverControl({{"t", "select_screen"}, {"index", 1}});
    EXPECT_EQ(native.methods(), std::vector<std::string>{"selectScreen"});
    EXPECT_EQ(engine->state().screenIndex, 1);
    ASSERT_EQ(rtc.devices.displayRequests.size(), 2u);
    const DisplayMediaConstraints& again = rtc.devices.displayRequests[1];
    EXPECT_EQ(again.sourceId, "s1");
    EXPECT_EQ(again.frameRate, 30);  // the quality mode's
    // The new capture requests no audio, since the sound keeps coming from the first stream;
    // because of this the audio sender is never given a replacement track.
    EXPECT_FALSE(again.audio);
    EXPECT_TRUE(again.cursorShown);  // without control the pointer belongs in the picture
    const auto newVideo = rtc.devices.streams.at(1)->firstTrack(MediaKind::video);
    EXPECT_EQ(video->replacedTracks, std::vector{newVideo});
    EXPECT_TRUE(sender(MediaKind::audio)->replacedTracks.empty());
    // The old video track ends once it is replaced, while the sound track from that same first
    // stream keeps running.
    EXPECT_TRUE(oldVideo->isEnded());
    EXPECT_FALSE(sound->isEnded());
    // The mode in force is applied to the new picture.
    ASSERT_EQ(video->parameterWrites.size(), writes + 1);
    EXPECT_EQ(video->parameterWrites.back().encodings.front(), qualityEncoding(QualityMode::quality));
    EXPECT_GE(changed.count(), 1);

    // The current index, a negative one and one past the end change nothing.
    for (int index : {1, -1, 2}) deliverControl({{"t", "select_screen"}, {"index", index}});
    EXPECT_EQ(native.callsOf("selectScreen").size(), 1u);
    EXPECT_EQ(rtc.devices.displayRequests.size(), 2u);

    // The end of the session stops the new picture and the sound captured with the first one.
    engine->dispose();
    settle();
    EXPECT_TRUE(newVideo->isEnded());
    EXPECT_TRUE(sound->isEnded());
}

TEST_F(HostScreenTest, AFailedSwitchIsLoggedAndTheLatestOfTwoQuickSwitchesWins)
{
    matchingSources();
    auto engine = startedHost({R::files});
    const auto video = sender(MediaKind::video);
    QSignalSpy changed(engine.get(), &SessionEngine::changed);

    // displayError makes the next display capture fail with this text.
    rtc.devices.displayError = "monitor gone";
    deliverControl({{"t", "select_screen"}, {"index", 1}});
    EXPECT_TRUE(logged(logs.lines, "peraview: switch screen failed: monitor gone"));
    // The selected index still moves to 1 and changed fires once, even though the capture failed
    // and no track was replaced.
    EXPECT_EQ(engine->state().screenIndex, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(video->replacedTracks.empty());
    EXPECT_EQ(engine->phase(), SessionPhase::connected);

    // Two switches whose native calls are still in flight: only the later one is captured.
    rtc.devices.displayError.reset();
    const std::size_t requests = rtc.devices.displayRequests.size();
    // Holding the selectScreen replies keeps both switches in flight until they are released
    // together.
    native.hold = {"selectScreen"};
    deliverControl({{"t", "select_screen"}, {"index", 0}});
    deliverControl({{"t", "select_screen"}, {"index", 1}});
    native.releaseHeld();
    settle();
    // Only one new capture is requested, and it is for s1; the earlier switch to index 0 produces
    // no capture at all.
    ASSERT_EQ(rtc.devices.displayRequests.size(), requests + 1);
    EXPECT_EQ(rtc.devices.displayRequests.back().sourceId, "s1");
    EXPECT_EQ(video->replacedTracks, std::vector{rtc.devices.streams.back()->firstTrack(MediaKind::video)});
    EXPECT_EQ(engine->state().screenIndex, 1);
}

TEST_F(HostScreenTest, WithoutPairedSourcesOnlyTheNativeSelectionChanges)
{
    // The fixture lists two native screens and the capture knows one.
    auto engine = startedHost({R::files});
    native.calls.clear();
    deliverControl({{"t", "select_screen"}, {"index", 1}});
    EXPECT_EQ(native.methods(), std::vector<std::string>{"selectScreen"});
    // The single display request is the one made at start; the switch adds none and replaces no
    // track.
    EXPECT_EQ(rtc.devices.displayRequests.size(), 1u);
    EXPECT_TRUE(sender(MediaKind::video)->replacedTracks.empty());
}

TEST_F(HostScreenTest, TheControllerAsksForAQualityAndAScreenByTheirWireNames)
{
    auto engine = startedClient({R::control}, {R::control});
    // Drains the messages sent during setup so that only the two requests below are compared.
    takeSentControl();
    QSignalSpy changed(engine.get(), &SessionEngine::changed);
    // Each call sends its wire message and updates the local state right away, emitting changed
    // once per call.
    engine->setQuality(QualityMode::fluid);
    engine->selectScreen(1);
    EXPECT_EQ(takeSentControl(), (std::vector<Json>{Json{{"t", "quality"}, {"mode", "fluid"}},
                                                    Json{{"t", "select_screen"}, {"index", 1}}}));
    EXPECT_EQ(engine->state().quality, QualityMode::fluid);
    EXPECT_EQ(engine->state().screenIndex, 1);
    EXPECT_EQ(changed.count(), 2);
}

// A native pointer whose shape has a serial; cursorImage(since) answers only when it changed.
class CursorShapeTest : public HostScreenTest {
protected:
    // Wraps the fixture's native answer so cursorImage behaves like a serial-based shape source;
    // every other method is still answered by the original handler.
    CursorShapeTest()
    {
        const auto screens = native.answer;
        native.answer = [this, screens](const MethodCall& call, MethodResult& r) {
            if (call.method != "cursorImage") return screens(call, r);
            // The since argument is read back from its printed form.
            const std::int64_t since = std::stoll(call.argument.find("since")->describe());
            // An unchanged serial gets a successful reply with no value, meaning no new shape.
            if (since == shape) return r.success();
            // A changed serial gets a 32x32 image with its hotspot at (4, 6), sw 1920, and the
            // current serial.
            MethodValue::Map image{{"serial", shape},       {"w", std::int32_t{32}}, {"h", std::int32_t{32}},
                                   {"hx", std::int32_t{4}}, {"hy", std::int32_t{6}}, {"sw", std::int32_t{1920}}};
            // Turning withPng off drops the png entry, giving the host a reply it cannot use.
            if (withPng) image.emplace_back("png", Bytes{1, 2, 3});
            r.success(MethodValue(std::move(image)));
        };
    }
    // Drains every sent control message and keeps only the cursor ones; all other messages are
    // thrown away.
    std::vector<Json> cursorMessages()
    {
        std::vector<Json> out;
        for (Json& m : takeSentControl()) {
            if (m.value("t", "") == "cursor") out.push_back(std::move(m));
        }
        return out;
    }
    // Each step moves the fake clock 50 ms and lets pending work run; the call counts below assume
    // at most one poll per step.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            clock.advance(50ms);
            settle();
        }
    }

    // The serial the fake pointer reports; changing it makes the next poll return an image.
    std::int64_t shape = 7;
    bool withPng = true;
};

TEST_F(CursorShapeTest, ShapesGoOutOnlyWhenTheSerialChangesAndNeverOverlap)
{
    auto engine = startedHost({R::control});
    // The video leaves the pointer out; the controller draws it.
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    // With the control right the host leaves the pointer out of the captured picture.
    EXPECT_FALSE(rtc.devices.displayRequests[0].cursorShown);
    takeSentControl();

    tick();
    // The serial goes out as id and the PNG bytes as base64, with the other fields copied as they
    // are.
    EXPECT_EQ(cursorMessages(), (std::vector<Json>{Json{{"t", "cursor"},
                                                        {"id", 7},
                                                        {"w", 32},
                                                        {"h", 32},
                                                        {"hx", 4},
                                                        {"hy", 6},
                                                        {"sw", 1920},
                                                        {"png", base64::encode(Bytes{1, 2, 3})}}}));
    tick(3);
    EXPECT_TRUE(cursorMessages().empty());
    // The latest poll passes the last serial it saw, 7, which is why the three ticks above
    // produced no message.
    EXPECT_EQ(native.callsOf("cursorImage").back().argument.find("since")->describe(), "7");

    shape = 8;
    tick();
    const auto sent = cursorMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["id"], 8);

    // While one request is in flight the ticks ask nothing more.
    native.hold = {"cursorImage"};
    const std::size_t asked = native.callsOf("cursorImage").size();
    // Four ticks while the reply is held add only one call, so polls never overlap.
    tick(4);
    EXPECT_EQ(native.callsOf("cursorImage").size(), asked + 1);
    native.hold.clear();
    native.releaseHeld();
    settle();
    tick();
    EXPECT_EQ(native.callsOf("cursorImage").size(), asked + 2);

    // A reply it cannot use is logged and the next tick tries again.
    shape = 9;
    withPng = false;
    // The failed reply does not advance the stored serial, so the retry below still sees 9 as new
    // and sends exactly one shape.
    tick();
    EXPECT_TRUE(logged(logs.lines, "peraview: cursor shape failed: cursor image without PNG bytes"));
    withPng = true;
    tick();
    ASSERT_EQ(cursorMessages().size(), 1u);

    // The end of the session stops the polling.
    engine->dispose();
    settle();
    const std::size_t before = native.callsOf("cursorImage").size();
    tick(3);
    EXPECT_EQ(native.callsOf("cursorImage").size(), before);
}

TEST_F(CursorShapeTest, ASwitchedScreenLeavesThePointerOutToo)
{
    matchingSources();
    auto engine = startedHost({R::control});
    deliverControl({{"t", "select_screen"}, {"index", 1}});
    ASSERT_EQ(rtc.devices.displayRequests.size(), 2u);
    // The replacement capture requests no pointer, just like the first one did.
    EXPECT_FALSE(rtc.devices.displayRequests[1].cursorShown);
    // The shapes keep coming for the new screen.
    takeSentControl();
    tick();
    EXPECT_EQ(cursorMessages().size(), 1u);
}

TEST_F(CursorShapeTest, WithoutTheControlRightThePointerStaysInTheVideo)
{
    // Without control there is no polling at all and the pointer stays in the video.
    auto engine = startedHost({R::files, R::clipboard});
    tick(10);
    EXPECT_TRUE(native.callsOf("cursorImage").empty());
    EXPECT_TRUE(cursorMessages().empty());
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    EXPECT_TRUE(rtc.devices.displayRequests[0].cursorShown);
}

TEST_F(CursorShapeTest, NothingIsAskedBeforeTheControlChannelIsOpen)
{
    nonce = crypto.randomNonce();
    auto engine = makeEngine(SessionRole::host);
    // startAsHost is run directly here, without the steps that open the control channel, so
    // polling must not begin.
    runTask(engine->startAsHost(incomingRequest({R::control}), {R::control}));
    settle();
    const std::size_t atStart = native.callsOf("cursorImage").size();  // the capture's own question
    tick(5);
    EXPECT_EQ(native.callsOf("cursorImage").size(), atStart);
}

}  // namespace
}  // namespace pv::test
