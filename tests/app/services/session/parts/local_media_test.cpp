// The controller's camera and microphone on their own: one offer at a time, the first one only after
// the host answered the session's own offer, the next one after an answer or 10 s without.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/protocol/sdp_message.h"
#include "app/services/session/local_media.h"
#include "app/services/session/peer_link.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

class LocalMediaTest : public PartTest {
protected:
    LocalMediaTest() : PartTest(SessionRole::client)
    {
        link.setSide(side);
        core.state.requestId = "11111111-2222-4333-8444-555555555555";
        core.state.remote.pvId = "987654324";
        core.state.phase = SessionPhase::connected;
    }
    std::size_t offers() const { return signaling.sentOf<SdpMessage>().size(); }

    ControlChannel control{core};
    TestSide side{core, control};
    PeerLink link{core, control};
    LocalMedia media{core, link};
};

TEST_F(LocalMediaTest, OneOfferAtATimeEachAfterTheLastWasAnswered)
{
    EXPECT_EQ(runTask(media.toggle(MediaKind::video)), "not_connected");  // no connection yet
    link.create({});
    FakePeerConnection* pc = rtc.last();

    EXPECT_EQ(runTask(media.toggle(MediaKind::video)), std::nullopt);
    EXPECT_TRUE(core.state.cameraOn);
    EXPECT_EQ(pc->activeSenders.size(), 1u);
    EXPECT_EQ(offers(), 0u);  // the session's own offer is still unanswered
    media.answerSettled();
    settle();
    EXPECT_EQ(offers(), 1u);

    EXPECT_EQ(runTask(media.toggle(MediaKind::audio)), std::nullopt);
    settle();
    EXPECT_EQ(offers(), 1u);  // waits for the answer to the camera's offer
    media.answerSettled();
    settle();
    EXPECT_EQ(offers(), 2u);

    // Without an answer the next change goes after 10 s.
    EXPECT_EQ(runTask(media.toggle(MediaKind::video)), std::nullopt);
    EXPECT_FALSE(core.state.cameraOn);
    EXPECT_EQ(pc->removedSenders.size(), 1u);
    settle();
    EXPECT_EQ(offers(), 2u);
    clock.advance(10s);
    settle();
    EXPECT_EQ(offers(), 3u);

    media.stop();
    EXPECT_FALSE(core.state.microphoneOn);
    EXPECT_TRUE(pc->activeSenders.empty());
}

}  // namespace
}  // namespace pv::test
