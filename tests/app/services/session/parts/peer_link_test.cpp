// The peer link on its own: the connection states with the 30-s grace, the channels by label, the
// descriptions of the other side, the clean-up order.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/protocol/sdp_message.h"
#include "app/services/session/peer_link.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

class PeerLinkTest : public PartTest {
protected:
    explicit PeerLinkTest(SessionRole role = SessionRole::client) : PartTest(role)
    {
        link.setSide(side);
        // Routes the control channel's opening to the test side, so its opened counter records it.
        control.setOpenHandler([this] { side.controlOpened(); });
        core.state.requestId = "11111111-2222-4333-8444-555555555555";
        core.state.remote.pvId = "123456782";
    }

    ControlChannel control{core};
    TestSide side{core, control};
    PeerLink link{core, control};
};

// Traces a drop, a return after 29 s, then a second drop that runs out the grace period.
TEST_F(PeerLinkTest, ADroppedConnectionHasThirtySecondsToComeBack)
{
    // A side that restarts ICE makes the link call restartIce as soon as the connection drops.
    side.restarts = true;
    link.create({});
    FakePeerConnection* pc = rtc.last();
    core.setPhase(SessionPhase::connecting);
    int connected = 0;
    QObject::connect(&link, &PeerLink::connected, [&] { ++connected; });

    pc->setStateForTests(PeerConnectionState::connected);
    EXPECT_EQ(core.state.phase, SessionPhase::connected);
    EXPECT_EQ(connected, 1);
    // Coming back within the grace fires connected again but keeps the first connect time.
    const DateTime connectedAt = *core.state.connectedAt;
    pc->setStateForTests(PeerConnectionState::disconnected);
    EXPECT_EQ(core.state.phase, SessionPhase::reconnecting);
    EXPECT_EQ(pc->restartIceCalls, 1);  // a side that restarts ICE asks at once
    // At 29 s the connection is just inside the 30-s grace.
    clock.advance(29s);
    pc->setStateForTests(PeerConnectionState::connected);
    EXPECT_EQ(core.state.phase, SessionPhase::connected);
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(*core.state.connectedAt, connectedAt);

    // The control channel never opened: the watch notes it 3 s after the connection.
    clock.advance(3s);
    EXPECT_TRUE(core.state.controlWatchDone);
    EXPECT_TRUE(logged(logs.lines, "client: control channel still not open 3 s after connection"));

    pc->setStateForTests(PeerConnectionState::disconnected);
    pc->setStateForTests(PeerConnectionState::failed);  // within the grace, the side keeps trying
    EXPECT_TRUE(core.ends.empty());
    // Failed inside the grace ends nothing; 30 s after the second drop the session ends with
    // network as its reason.
    clock.advance(30s);
    EXPECT_EQ(core.ends, std::vector<std::string>{"network"});
}

class HostPeerLinkTest : public PeerLinkTest {
protected:
    // The same fixture with the host role, whose channels arrive from the other side.
    HostPeerLinkTest() : PeerLinkTest(SessionRole::host) {}
};

TEST_F(HostPeerLinkTest, TakesTheChannelsByLabelAnswersOffersAndClosesInOrder)
{
    // A test side that answers offers makes the link reply to a remote offer over signaling.
    side.answers = true;
    keyUp();
    link.create({});
    FakePeerConnection* pc = rtc.last();
    int changes = 0;
    QObject::connect(&link, &PeerLink::channelsChanged, [&] { ++changes; });
    // Only the three known labels change the link; the unknown label raises no change.
    for (const char* label : {"control", "files", "something_else", "stats"}) pc->announceChannelForTests(label);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(side.opened, 1);  // the control channel arrived open
    ASSERT_TRUE(link.filesChannel());
    EXPECT_EQ(link.filesChannel()->label(), "files");
    ASSERT_TRUE(link.statsChannel());

    // The offer is set as the remote description, and after events settle one answer goes to the
    // remote's id.
    link.applyRemoteDescription({"offer", "v=0\r\n"});
    settle();
    EXPECT_EQ(pc->remoteDescriptions.size(), 1u);
    const auto answers = signaling.sentOf<SdpMessage>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].desc.type, "answer");
    EXPECT_EQ(answers[0].to, "123456782");

    std::vector<std::string> closed;
    // Every announced channel is watched, the ignored one too, to show which ones the link closes.
    for (const auto& channel : pc->channels) {
        QObject::connect(channel.get(), &DataChannel::stateChanged, [&closed, channel](DataChannelState s) {
            if (s == DataChannelState::closed) closed.push_back(channel->label());
        });
    }
    link.closeChannels();
    // closeChannels closes only the channels the link took, in the order control, files, stats,
    // and clears controlOpen.
    EXPECT_EQ(closed, (std::vector<std::string>{"control", "files", "stats"}));
    EXPECT_FALSE(core.state.controlOpen);
    // close drops the connection, after which the factory reports no last connection.
    runTask(link.close());
    EXPECT_EQ(link.connection(), nullptr);
    EXPECT_EQ(rtc.last(), nullptr);  // closed and gone
}

}  // namespace
}  // namespace pv::test
