#include "app/services/webrtc/link_feedback_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using std::chrono::microseconds;
using namespace std::chrono_literals;

StatsReport outbound(double bytesSent, std::uint32_t ssrc = 7, const char* kind = "video")
{
    return {"out", "outbound-rtp", {{"kind", kind}, {"ssrc", ssrc}, {"bytesSent", bytesSent}}};
}

StatsReport remote(double lost, double rtt, double jitter = 0.001, std::uint32_t ssrc = 7)
{
    return {"rr", "remote-inbound-rtp", {{"ssrc", ssrc}, {"fractionLost", lost}, {"roundTripTime", rtt}, {"jitter", jitter}}};
}

TEST(LinkFeedbackReader, SendRateAndOnlyNewReceiverReports)
{
    LinkFeedbackReader reader;
    // The first poll has no rate yet, but its report is new.
    LinkFeedback f = reader.read({outbound(0), remote(0.25, 0.004)}, 1'000'000us);
    EXPECT_EQ(f.sendKbps, 0);
    EXPECT_EQ(f.fractionLost, 0.25);
    EXPECT_EQ(f.roundTripMs, 4);

    // 250 kB in half a second: 4,000 kbit/s. The same report again is no report.
    f = reader.read({outbound(250'000), remote(0.25, 0.004)}, 1'500'000us);
    EXPECT_DOUBLE_EQ(f.sendKbps, 4'000);
    EXPECT_FALSE(f.fractionLost);
    EXPECT_FALSE(f.roundTripMs);

    // A new report, of another stream and of this one: only this one counts.
    f = reader.read({remote(0.9, 0.2, 0.1, 99), outbound(250'000), remote(0, 0.002, 0.002)}, 2'500'000us);
    EXPECT_EQ(f.sendKbps, 0);
    EXPECT_EQ(f.fractionLost, 0);
    EXPECT_EQ(f.roundTripMs, 2);
}

TEST(LinkFeedbackReader, NothingToReadIsNoFeedback)
{
    struct Case {
        const char* name;
        std::vector<StatsReport> reports;
    };
    const Case cases[] = {
        {"no reports", {}},
        {"only sound goes out", {outbound(1000, 7, "audio"), remote(0.5, 0.1)}},
        {"no receiver report yet", {outbound(1000)}},
        {"a receiver report without figures", {outbound(1000), {"rr", "remote-inbound-rtp", {{"ssrc", 7}}}}},
    };
    for (const Case& c : cases) {
        LinkFeedbackReader reader;
        const LinkFeedback f = reader.read(c.reports, 1s);
        EXPECT_FALSE(f.fractionLost) << c.name;
        EXPECT_EQ(f.sendKbps, 0) << c.name;
    }
    // A counter that went back (a new sender) gives no rate rather than a negative one.
    LinkFeedbackReader reader;
    reader.read({outbound(5000)}, 1s);
    EXPECT_EQ(reader.read({outbound(100)}, 2s).sendKbps, 0);
    EXPECT_DOUBLE_EQ(reader.read({outbound(1100)}, 3s).sendKbps, 8);
}

}  // namespace
}  // namespace pv
