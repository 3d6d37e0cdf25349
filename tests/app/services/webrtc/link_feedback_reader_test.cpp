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

// With sound in the same bundle webrtcbin reports the receiver's figures on the sound only: they are
// the same path's, so they count for the video, unless they belong to another transport.
TEST(LinkFeedbackReader, TheReportOnAnotherStreamOfTheSameTransportStandsInForTheVideos)
{
    auto onTransport = [](StatsReport r, const char* transport) {
        r.values["transportId"] = transport;
        return r;
    };
    LinkFeedbackReader reader;
    LinkFeedback f = reader.read({onTransport(outbound(0), "t0"), onTransport(outbound(0, 8, "audio"), "t0"),
                                  onTransport(remote(0.3, 0.05, 0.001, 8), "t0")},
                                 1s);
    EXPECT_EQ(f.fractionLost, 0.3);
    EXPECT_EQ(f.roundTripMs, 50);
    // The same sound report again is no news.
    f = reader.read({onTransport(outbound(1000), "t0"), onTransport(remote(0.3, 0.05, 0.001, 8), "t0")}, 2s);
    EXPECT_FALSE(f.fractionLost);
    // The video's own report wins over the sound's.
    f = reader.read({onTransport(outbound(2000), "t0"), onTransport(remote(0.6, 0.1, 0.001, 8), "t0"),
                     onTransport(remote(0.01, 0.002), "t0")},
                    3s);
    EXPECT_EQ(f.fractionLost, 0.01);
    // Another transport's report says nothing about this path.
    f = reader.read({onTransport(outbound(3000), "t0"), onTransport(remote(0.7, 0.1, 0.001, 8), "t1")}, 4s);
    EXPECT_FALSE(f.fractionLost);
}

// The connection's own ping answers every second: its round trip counts when it changed, ahead of the
// report's; an unchanged one is the same measurement again.
TEST(LinkFeedbackReader, TheConnectionsPingGivesTheRoundTripWhenItIsNew)
{
    auto pair = [](double rtt) { return StatsReport{"cp", "candidate-pair", {{"currentRoundTripTime", rtt}}}; };
    LinkFeedbackReader reader;
    LinkFeedback f = reader.read({outbound(0), pair(0.03), remote(0.1, 0.004)}, 1s);
    EXPECT_EQ(f.fractionLost, 0.1);
    EXPECT_EQ(f.roundTripMs, 30);
    f = reader.read({outbound(1000), pair(0.03), remote(0.1, 0.004)}, 2s);
    EXPECT_FALSE(f.roundTripMs);
    EXPECT_FALSE(f.fractionLost);
    f = reader.read({outbound(2000), pair(0.07), remote(0.1, 0.004)}, 3s);
    EXPECT_EQ(f.roundTripMs, 70);
    EXPECT_FALSE(f.fractionLost);
    EXPECT_FALSE(f.unanswered);

    // No new answer for one poll is still nothing; for two it is an unanswered ping; an answer ends it.
    EXPECT_FALSE(reader.read({outbound(3000), pair(0.07)}, 4s).unanswered);
    EXPECT_TRUE(reader.read({outbound(4000), pair(0.07)}, 5s).unanswered);
    EXPECT_TRUE(reader.read({outbound(5000), pair(0.07)}, 6s).unanswered);
    EXPECT_FALSE(reader.read({outbound(6000), pair(0.01)}, 7s).unanswered);
    // A connection that never measured a round trip is never unanswered.
    LinkFeedbackReader quiet;
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(quiet.read({outbound(1000.0 * i)}, std::chrono::seconds(i)).unanswered);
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
