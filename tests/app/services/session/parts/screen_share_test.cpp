// The host's screen share on its own: the native screens paired with the capture's sources, the
// selected one captured and switched with the selection, the quality applied to the video sender.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/services/session/peer_link.h"
#include "app/services/session/screen_share.h"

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

}  // namespace
}  // namespace pv::test
