// The host's screen share on its own: the native screens paired with the capture's sources, the
// selected one captured and switched with the selection, the quality applied to the video sender.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/services/session/peer_link.h"
#include "app/services/session/quality_encoding.h"
#include "app/services/session/screen_share.h"

#include <chrono>

namespace pv::test {
namespace {

class ScreenShareTest : public PartTest {
protected:
    ScreenShareTest() : PartTest(SessionRole::host)
    {
        link.setSide(side);
        native.answer = [](const MethodCall& call, MethodResult& r) {
            if (call.method != "listScreens") return r.success();
            r.success(MethodValue::list({MethodValue::map({{"index", std::int32_t{0}},
                                                           {"name", "One"},
                                                           {"width", std::int32_t{1920}},
                                                           {"height", std::int32_t{1080}},
                                                           {"primary", true}}),
                                         MethodValue::map({{"index", std::int32_t{1}},
                                                           {"name", "Two"},
                                                           {"width", std::int32_t{1280}},
                                                           {"height", std::int32_t{1024}},
                                                           {"primary", false}})}));
        };
        rtc.devices.sources = {{"s0", "Left", 0, 0, 1920, 1080}, {"s1", "Right", 1920, 0, 1280, 1024}};
    }

    ControlChannel control{core};
    TestSide side{core, control};
    PeerLink link{core, control};
    ScreenShare screen{core, link, control};
};

TEST_F(ScreenShareTest, CapturesTheSelectedScreenAndFollowsTheSelection)
{
    link.create({});
    FakePeerConnection* pc = rtc.last();
    runTask(screen.start());
    ASSERT_EQ(core.state.screens.size(), 2u);
    EXPECT_EQ(core.state.screens[1].sourceId, "s1");
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"releaseAll", "listScreens", "selectScreen"}));
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    EXPECT_EQ(rtc.devices.displayRequests[0].sourceId, "s0");
    ASSERT_EQ(pc->activeSenders.size(), 1u);
    const auto sender = pc->activeSenders[0];

    native.calls.clear();
    runTask(screen.switchTo(1));
    EXPECT_EQ(native.methods(), std::vector<std::string>{"selectScreen"});
    ASSERT_EQ(rtc.devices.displayRequests.size(), 2u);
    EXPECT_EQ(rtc.devices.displayRequests[1].sourceId, "s1");
    EXPECT_EQ(sender->replacedTracks.size(), 1u);
    EXPECT_EQ(core.state.screenIndex, 1);
    runTask(screen.switchTo(5));  // no such screen
    runTask(screen.switchTo(1));  // already shown
    EXPECT_EQ(rtc.devices.displayRequests.size(), 2u);

    const std::size_t writes = sender->parameterWrites.size();
    screen.setQuality(QualityMode::fluid);
    settle();
    EXPECT_EQ(core.state.quality, QualityMode::fluid);
    ASSERT_EQ(sender->parameterWrites.size(), writes + 1);

    const auto shown = rtc.devices.streams.back()->firstTrack(MediaKind::video);
    screen.stopCapture();
    EXPECT_TRUE(shown->isEnded());
}

// A mode's frame rate is the capture's too: a session that starts balanced (30 fps) and goes fluid
// captures at 60 from then on, and at 30 again when it goes back.
TEST_F(ScreenShareTest, TheCaptureFrameRateFollowsTheMode)
{
    link.create({});
    FakePeerConnection* pc = rtc.last();
    runTask(screen.start());
    ASSERT_EQ(rtc.devices.displayRequests.size(), 1u);
    EXPECT_EQ(rtc.devices.displayRequests[0].frameRate, 30);
    const auto sender = pc->activeSenders.at(0);

    struct Step {
        QualityMode mode;
        int frameRate;  // the capture asked for; 0: no new capture
    };
    const Step steps[] = {{QualityMode::quality, 0}, {QualityMode::fluid, 60}, {QualityMode::fluid, 0},
                          {QualityMode::balanced, 30}};
    std::size_t requests = 1;
    for (const Step& step : steps) {
        screen.setQuality(step.mode);
        settle();
        const std::string name(qualityModeName(step.mode));
        if (step.frameRate == 0) {
            EXPECT_EQ(rtc.devices.displayRequests.size(), requests) << name;
            continue;
        }
        ASSERT_EQ(rtc.devices.displayRequests.size(), ++requests) << name;
        const DisplayMediaConstraints& again = rtc.devices.displayRequests.back();
        EXPECT_EQ(again.frameRate, step.frameRate) << name;
        EXPECT_EQ(again.sourceId, "s0") << name;  // the same screen
        // The new picture replaces the old one on the sender, which gets the mode's settings.
        EXPECT_EQ(sender->replacedTracks.back(), rtc.devices.streams.back()->firstTrack(MediaKind::video)) << name;
        EXPECT_TRUE(rtc.devices.streams.at(requests - 2)->firstTrack(MediaKind::video)->isEnded()) << name;
        EXPECT_EQ(sender->parameters().encodings.front(), qualityEncoding(step.mode)) << name;
    }
    // A screen switch captures at the mode's rate.
    runTask(screen.switchTo(1));
    EXPECT_EQ(rtc.devices.displayRequests.back().frameRate, 30);
}

// Once a second the receiver's reports move the video's bitrate within the mode's range; a new mode
// starts at its top.
TEST_F(ScreenShareTest, TheLinkFeedbackMovesTheVideoBitrateWithinTheMode)
{
    using std::chrono::microseconds;
    link.create({});
    FakePeerConnection* pc = rtc.last();
    runTask(screen.start());
    const auto sender = pc->activeSenders.at(0);
    ASSERT_EQ(sender->parameters().encodings.front(), qualityEncoding(QualityMode::balanced));
    const std::size_t writes = sender->parameterWrites.size();
    const auto poll = [&](double bytesSent, double lost, int second) {
        screen.adapt({{"out", "outbound-rtp", {{"kind", "video"}, {"ssrc", 5}, {"bytesSent", bytesSent}}},
                      {"rr", "remote-inbound-rtp",
                       {{"ssrc", 5}, {"fractionLost", lost}, {"roundTripTime", 0.002 + second * 0.0001}}}},
                     microseconds(second * 1'000'000));
        settle();
    };
    poll(0, 0, 1);  // a clean link at the top: nothing to change
    EXPECT_EQ(sender->parameterWrites.size(), writes);

    poll(1'500'000, 0.5, 2);  // 12 Mbit/s sent, half of it lost
    ASSERT_EQ(sender->parameterWrites.size(), writes + 1);
    RtpEncodingParameters expected = qualityEncoding(QualityMode::balanced);
    expected.maxBitrate = 6'000'000;
    EXPECT_EQ(sender->parameters().encodings.front(), expected);
    EXPECT_TRUE(logged(logs.lines, "peraview: send rate 6000 kbit/s, 30 fps, scale 1/1.00"));

    screen.setQuality(QualityMode::fluid);
    settle();
    EXPECT_EQ(sender->parameters().encodings.front(), qualityEncoding(QualityMode::fluid));
}

}  // namespace
}  // namespace pv::test
