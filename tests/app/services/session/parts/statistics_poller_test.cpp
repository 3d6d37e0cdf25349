// The statistics poller on its own: once per second, figures to the other side only from the side
// whose media goes out, failures logged unless the poll was stopped.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/services/session/peer_link.h"
#include "app/services/session/statistics_poller.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;
using Direction = SessionStatsCalculator::Direction;

class StatisticsPollerTest : public PartTest {
protected:
    StatisticsPollerTest() : PartTest(SessionRole::host) { link.setSide(side); }

    ControlChannel control{core};
    TestSide side{core, control};
    PeerLink link{core, control};
};

TEST_F(StatisticsPollerTest, PollsOncePerSecondAndOnlyTheSendingSideSharesItsFigures)
{
    keyUp();
    link.create({});
    FakePeerConnection* pc = rtc.last();
    auto stats = pc->announceChannelForTests("stats", false);
    StatisticsPoller poller(core, link);

    poller.start(Direction::outbound);
    clock.advance(999ms);
    settle();
    EXPECT_EQ(pc->statsCalls, 0);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(pc->statsCalls, 1);
    const auto figures = takeSent(*stats);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0], (Json{{"fps", 0}, {"kbps", 0}, {"w", 0}, {"h", 0}}));
    EXPECT_GT(core.notifications, 0);

    poller.start(Direction::inbound);
    clock.advance(1s);
    settle();
    EXPECT_EQ(pc->statsCalls, 2);
    EXPECT_TRUE(stats->sent.empty());

    pc->failures["getStats"] = "no reports";
    clock.advance(1s);
    settle();
    EXPECT_TRUE(logged(logs.lines, "peraview: stats failed: no reports"));
    poller.stop();
    clock.advance(5s);
    settle();
    EXPECT_EQ(pc->statsCalls, 2);
}

}  // namespace
}  // namespace pv::test
