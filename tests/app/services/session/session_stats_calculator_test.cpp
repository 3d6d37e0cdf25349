// The statistics arithmetic on plain report tables.
#include "app/services/session/session_stats_calculator.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using namespace std::chrono_literals;
using Direction = SessionStatsCalculator::Direction;

// The codec name the stats show is the part after "video/", looked up from an RTP report through
// its codecId.
StatsReport codec(const std::string& id, const std::string& mime)
{
    return {id, "codec", {{"mimeType", mime}, {"payloadType", 96}}};
}

// Keys in `extra` override the defaults because update replaces existing entries, so a row can
// change the byte count, frame rate or kind.
StatsReport inbound(double bytes, double decoded, Json extra = Json::object())
{
    Json values{{"kind", "video"},          {"codecId", "c1"},    {"bytesReceived", bytes},
                {"framesDecoded", decoded}, {"frameWidth", 1920}, {"frameHeight", 1080}};
    values.update(extra);
    return {"in-1", "inbound-rtp", values};
}

StatsReport outbound(double bytes, Json extra = Json::object())
{
    Json values{{"mediaType", "video"},    {"codecId", "c2"},   {"bytesSent", bytes},
                {"framesPerSecond", 24.5}, {"frameWidth", 640}, {"frameHeight", 480}};
    values.update(extra);
    return {"out-1", "outbound-rtp", values};
}

TEST(SessionStatsCalculator, FirstPollSetsSizeAndCodecLaterPollsTheRates)
{
    SessionStatsCalculator calc;
    const std::vector<StatsReport> first = {codec("c1", "video/H264"), inbound(10'000, 100)};
    SessionStats s = calc.update({}, first, 10s);
    // With no earlier sample there is no rate yet, so only the size from the inbound report and
    // the codec from "c1" are filled.
    EXPECT_EQ(s, (SessionStats{.width = 1920, .height = 1080, .codec = "H264"}));

    // 2 s later: 62,500 bytes more is 250 kbit/s; 50 frames more is 25 fps (no framesPerSecond).
    s = calc.update(s, {codec("c1", "video/H264"), inbound(72'500, 150)}, 12s);
    EXPECT_EQ(s.kbps, 250);
    EXPECT_EQ(s.fps, 25);

    // framesPerSecond wins over the decoded frames; both round halves away from zero
    // (312.5 bytes in 1 s = 2.5 kbit/s → 3; 29.5 fps → 30).
    s = calc.update(s, {inbound(72'812.5, 160, {{"framesPerSecond", 29.5}})}, 13s);
    EXPECT_EQ(s.kbps, 3);
    EXPECT_EQ(s.fps, 30);
    EXPECT_EQ(s.codec, "H264");  // kept when the codec report is missing

    // No time passed: no new rate; counters that went back (a new stream) give no rate either.
    s = calc.update(s, {inbound(99'999, 999)}, 13s);
    EXPECT_EQ(s.kbps, 3);
    s = calc.update(s, {inbound(100, 1)}, 14s);
    EXPECT_EQ(s.kbps, 3);
    // The 14 s sample still became the baseline: from 100 to 1,100 bytes in 1 s is 8,000 bits, so
    // 8 kbit/s, and from 1 to 31 decoded frames gives 30 fps.
    s = calc.update(s, {inbound(1'100, 31)}, 15s);
    EXPECT_EQ(s.kbps, 8);
    EXPECT_EQ(s.fps, 30);

    // Audio and reports without kind count for nothing; a reset forgets the samples.
    const SessionStats before = s;
    s = calc.update(s,
                    {{"a", "inbound-rtp", {{"kind", "audio"}, {"bytesReceived", 1e9}}},
                     {"b", "inbound-rtp", {{"bytesReceived", 1e9}}}},
                    16s);
    // Nothing changes, including the size and codec, because neither report is video.
    EXPECT_EQ(s, before);
    calc.reset();
    s = calc.update({}, {inbound(900'000, 900)}, 17s);
    // After reset, the 17 s poll is treated as a first sample again, so it gives no rate even
    // though the byte count is large.
    EXPECT_EQ(s.kbps, 0);
}

TEST(SessionStatsCalculator, InboundAndOutboundInOnePollKeepTheirOwnRates)
{
    // A host sending its screen and receiving the controller's camera.
    SessionStatsCalculator host(Direction::outbound);
    SessionStatsCalculator controller(Direction::inbound);
    // Each poll holds both directions: codec c1 (VP8) belongs to the inbound report and c2 (H264)
    // to the outbound one.
    const auto poll = [](double in, double out) {
        return std::vector<StatsReport>{codec("c1", "video/VP8"), codec("c2", "video/H264"), outbound(out),
                                        inbound(in, 0)};
    };
    SessionStats h = host.update({}, poll(0, 0), 1s);
    SessionStats c = controller.update({}, poll(0, 0), 1s);
    h = host.update(h, poll(12'500, 250'000), 2s);  // 100 kbit/s in, 2,000 kbit/s out
    c = controller.update(c, poll(12'500, 250'000), 2s);
    // The host shows the outbound report: 250,000 bytes in 1 s is 2,000 kbit/s, and
    // framesPerSecond 24.5 rounds to 25.
    EXPECT_EQ(h, (SessionStats{.width = 640, .height = 480, .fps = 25, .kbps = 2000, .codec = "H264"}));
    // The controller shows the inbound report: 12,500 bytes is 100 kbit/s, and 0 decoded frames in
    // both polls gives 0 fps.
    EXPECT_EQ(c, (SessionStats{.width = 1920, .height = 1080, .fps = 0, .kbps = 100, .codec = "VP8"}));

    h = host.update(h, poll(25'000, 500'000), 3s);
    // Another 250,000 bytes out in 1 s keeps 2,000, so the inbound samples taken in the same poll
    // did not mix in.
    EXPECT_EQ(h.kbps, 2000);
    // Without a report of its own direction a side shows the other one, still at its own rate.
    h = host.update(h, {inbound(37'500, 0)}, 4s);
    // From 25,000 to 37,500 bytes in 1 s is 100 kbit/s, so the inbound samples were tracked even
    // while the outbound ones were shown.
    EXPECT_EQ(h.kbps, 100);
}

TEST(SessionStatsCalculator, TransportAndRoundTripFromTheSelectedPair)
{
    // L1 is a host candidate and L2 a relay, so which pair gets picked decides between p2p and
    // relay.
    const auto candidates = [](const std::string& localType, const std::string& remoteType) {
        return std::vector<StatsReport>{{"L1", "local-candidate", {{"candidateType", localType}}},
                                        {"R1", "remote-candidate", {{"candidateType", remoteType}}},
                                        {"L2", "local-candidate", {{"candidateType", "relay"}}}};
    };
    const auto pair = [](const std::string& id, const std::string& local, Json extra) {
        Json values{{"localCandidateId", local}, {"remoteCandidateId", "R1"}};
        values.update(extra);
        return StatsReport{id, "candidate-pair", values};
    };
    struct Case {
        const char* name;
        std::vector<StatsReport> reports;
        Transport transport;
        std::int64_t rttMs;
    };
    // A pair is chosen from the transport report's selected id first, then a nominated pair, then
    // a succeeded one. The round trip in seconds is rounded to milliseconds, so 0.0125 gives 13
    // and 0.0014 gives 1, and it is 0 when the chosen pair has none, even when another pair has
    // one.
    std::vector<Case> cases = {
        {"selected pair of host candidates",
         {{"T", "transport", {{"selectedCandidatePairId", "P1"}}},
          pair("P1", "L1", {{"currentRoundTripTime", 0.0125}}),
          pair("P2", "L2", {{"nominated", true}, {"currentRoundTripTime", 0.5}})},
         Transport::p2p,
         13},
        {"the transport's pair wins over a nominated one",
         {pair("P2", "L2", {{"nominated", true}}),
          {"T", "transport", {{"selectedCandidatePairId", "P2"}}},
          pair("P1", "L1", {{"nominated", true}, {"currentRoundTripTime", 0.2}})},
         Transport::relay,
         0},
        {"no transport report: a nominated pair", {pair("P1", "L1", {{"nominated", true}})}, Transport::p2p, 0},
        {"no transport report: a succeeded pair",
         {pair("P2", "L2", {{"state", "succeeded"}, {"currentRoundTripTime", 0.0014}})},
         Transport::relay,
         1},
        {"a pair neither nominated nor succeeded",
         {pair("P2", "L2", {{"state", "in-progress"}})},
         Transport::unknown,
         0},
        {"no pair at all", {}, Transport::unknown, 0},
    };
    for (Case& c : cases) {
        auto reports = candidates("host", "srflx");
        // The candidate reports come first in every case, so finding a pair's candidates does not
        // depend on report order.
        reports.insert(reports.end(), c.reports.begin(), c.reports.end());
        SessionStatsCalculator calc;
        const SessionStats s = calc.update({}, reports, 1s);
        EXPECT_EQ(s.transport, c.transport) << c.name;
        EXPECT_EQ(s.rttMs, c.rttMs) << c.name;
    }

    // A relay at the remote end counts as well.
    SessionStatsCalculator calc;
    auto reports = candidates("host", "relay");
    reports.push_back(pair("P1", "L1", {{"nominated", true}}));
    // The local candidate L1 is a host candidate, but the remote R1 is now a relay, and that alone
    // makes the transport relay.
    EXPECT_EQ(calc.update({}, reports, 1s).transport, Transport::relay);
}

}  // namespace
}  // namespace pv
