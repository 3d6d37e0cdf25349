#include "app/services/webrtc/bitrate_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pv {
namespace {

const BitrateAdapter::Range balanced{2'000'000, 12'000'000, 30, 1.0};
const BitrateAdapter::Range fluid{1'000'000, 8'000'000, 60, 1.5};

LinkFeedback report(double lost, double kbps = 12'000, double rttMs = 2)
{
    return {kbps, lost, rttMs};
}

// Seconds of the same feedback.
std::vector<LinkFeedback> seconds(int n, const LinkFeedback& feedback)
{
    return std::vector<LinkFeedback>(static_cast<std::size_t>(n), feedback);
}

std::vector<LinkFeedback> operator+(std::vector<LinkFeedback> a, const std::vector<LinkFeedback>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BitrateAdapter, EachSecondOfFeedbackMovesTheTargetOneWayOrHoldsIt)
{
    struct Case {
        std::string name;
        BitrateAdapter::Range range;
        std::vector<LinkFeedback> feedback;
        SendTarget expected;
    };
    const std::vector<Case> cases = {
        {"a clean link stays at the top", balanced, seconds(5, report(0)), {12'000'000, 30, 1.0}},
        {"little loss is no congestion", balanced, seconds(5, report(0.04)), {12'000'000, 30, 1.0}},
        // Half got through: down to 85 % of what got through, but never below half in one second.
        {"loss backs off towards what got through", balanced, {report(0.5, 12'000)}, {6'000'000, 30, 1.0}},
        {"a little overuse goes to 85 % of what got through", balanced, {report(0.12, 12'000)}, {8'976'000, 30, 1.0}},
        {"what got through counts more than what was asked", balanced, {report(0.12, 11'000)}, {8'228'000, 30, 1.0}},
        {"a round trip grown by the queue backs off", balanced, {report(0, 12'000, 2), report(0, 12'000, 60)},
         {10'200'000, 30, 1.0}},
        {"a far link's steady round trip is no queue", balanced, seconds(3, report(0, 12'000, 120)),
         {12'000'000, 30, 1.0}},
        {"a queue in between holds", balanced,
         seconds(2, report(0.5, 6'000)) + seconds(4, report(0, 3'000, 2)) + seconds(3, report(0, 3'000, 25)),
         {4'250'000, 30, 1.0}},
        // After a back-off: up to just under what got through, then, a few seconds on, probing again.
        {"after a back-off it climbs only to just under what got through", balanced,
         {report(0.5, 12'000), report(0.2, 5'000), report(0), report(0)}, {3'600'000, 30, 1.0}},
        {"then it probes above that again", balanced,
         {report(0.5, 12'000), report(0.2, 5'000), report(0), report(0), report(0), report(0)},
         {4'850'000, 30, 1.0}},
        {"no report changes nothing", balanced, {report(0.5, 12'000), LinkFeedback{0, {}, {}}, {5'000, {}, {}}},
         {6'000'000, 30, 1.0}},
        // Seconds with only the connection's ping: the queue decides.
        {"a ping alone shows a queue", balanced, {{12'000, {}, 2}, {12'000, {}, 60}}, {10'200'000, 30, 1.0}},
        // 12 x 0.85, x 0.85^2, x 0.85^3: a standing queue is left in three seconds, not ten.
        {"a queue that stays steps down harder each second", balanced,
         std::vector<LinkFeedback>{{12'000, {}, 2}} + seconds(3, {12'000, {}, 60}), {4'525'794, 30, 1.0}},
        {"an unanswered ping halves the bitrate down to the floor only", balanced,
         seconds(5, LinkFeedback{12'000, {}, {}, true}), {2'000'000, 30, 1.0}},
        {"an unanswered ping with a report is judged by the report", balanced, {LinkFeedback{12'000, 0.0, {}, true}},
         {12'000'000, 30, 1.0}},
        {"a ping alone on a free link climbs, as a clean report does", balanced,
         std::vector<LinkFeedback>{report(0.5, 12'000)} + seconds(4, {6'000, {}, 2}), {7'250'000, 30, 1.0}},
        // Floor reached: the frame rate halves, then the picture shrinks, each down to its limit.
        {"at the floor the frame rate goes, then the resolution", balanced, seconds(8, report(0.3, 100)),
         {2'000'000, 15, 3.0}},
        {"fluid halves 60 fps twice and shrinks from its own scale", fluid, seconds(8, report(0.3, 100)),
         {1'000'000, 15, 3.0}},
        // Back in the opposite order: resolution, frame rate (three clean seconds each), then bitrate.
        {"three clean seconds bring one resolution step back", balanced,
         seconds(8, report(0.3, 100)) + seconds(3, report(0)), {2'000'000, 15, 2.0}},
        {"then the rest of the resolution", balanced, seconds(8, report(0.3, 100)) + seconds(9, report(0)),
         {2'000'000, 15, 1.0}},
        {"then the frame rate", balanced, seconds(8, report(0.3, 100)) + seconds(12, report(0)),
         {2'000'000, 30, 1.0}},
        {"then the bitrate, an eighth of the range per second", balanced,
         seconds(8, report(0.3, 100)) + seconds(14, report(0)), {4'500'000, 30, 1.0}},
        {"a bad second restarts the count", balanced,
         seconds(8, report(0.3, 100)) + seconds(2, report(0)) + seconds(1, report(0.04)) + seconds(2, report(0)),
         {2'000'000, 15, 3.0}},
    };
    for (const Case& c : cases) {
        BitrateAdapter adapter(c.range);
        for (const LinkFeedback& f : c.feedback) adapter.update(f);
        EXPECT_EQ(adapter.target(), c.expected) << c.name << ": got " << adapter.target().bitrate << " bit/s, "
                                                << adapter.target().frameRate << " fps, /"
                                                << adapter.target().scaleDownBy;
    }
}

// An encoder that sends what it is asked (plus 5 % of packet headers) through a tail-drop link of
// 3 Mbit/s with a 50-ms queue and 1 % random loss: the target settles below the link within five
// seconds and stays there most of the time (it probes now and then); after a cut it climbs back to
// the top within ten seconds once the link is free.
TEST(BitrateAdapter, SettlesBelowAShapedLinkAndClimbsBackWhenItRecovers)
{
    BitrateAdapter adapter(balanced);
    const double linkKbps = 3'000;
    int settledAfter = -1, above = 0;
    for (int second = 1; second <= 30; ++second) {
        const double sent = adapter.target().bitrate / 1000.0 * 1.05;
        const double lost = std::min(1.0, std::max(0.0, 1 - linkKbps / sent) + 0.01);
        const double queueMs = sent > linkKbps ? 50 : 5;
        adapter.update({sent, lost, 2 + queueMs});
        const bool below = adapter.target().bitrate * 1.05 < linkKbps * 1000;
        if (below && settledAfter < 0) settledAfter = second;
        if (second > 5 && !below) ++above;
    }
    ASSERT_GT(settledAfter, 0);
    EXPECT_LE(settledAfter, 5);
    EXPECT_LE(above, 5) << "of 25 seconds above the link";
    EXPECT_GE(adapter.target().bitrate, balanced.minBitrate);

    // A ten-second cut: no reports, nothing changes.
    const SendTarget beforeCut = adapter.target();
    for (int second = 0; second < 10; ++second) adapter.update({0, {}, {}});
    EXPECT_EQ(adapter.target(), beforeCut);

    int recoveredAfter = -1;
    for (int second = 1; second <= 10 && recoveredAfter < 0; ++second) {
        adapter.update(report(0, adapter.target().bitrate / 1000.0));
        if (adapter.target().bitrate == balanced.maxBitrate) recoveredAfter = second;
    }
    EXPECT_GT(recoveredAfter, 0) << "still at " << adapter.target().bitrate;
}

TEST(BitrateAdapter, ANewRangeStartsAtItsTop)
{
    BitrateAdapter adapter(balanced);
    for (const LinkFeedback& f : seconds(8, report(0.3, 100))) adapter.update(f);
    adapter.reset(fluid);
    EXPECT_EQ(adapter.target(), (SendTarget{8'000'000, 60, 1.5}));
    // A range whose floor is above its top keeps to the top.
    adapter.reset({5'000'000, 4'000'000, 30, 1.0});
    adapter.update(report(0.5, 100));
    EXPECT_EQ(adapter.target().bitrate, 4'000'000);
}

}  // namespace
}  // namespace pv
