#include "app/services/webrtc/gst_stats.h"

#include <gtest/gtest.h>

namespace pv::gst {
namespace {

// webrtcbin's reply: one field per entry, each a structure named after its type.
struct RawStats {
    RawStats()
    {
        gst_init(nullptr, nullptr);
        raw = gst_structure_new_empty("application/x-webrtc-stats");
    }
    ~RawStats() { gst_structure_free(raw); }
    void add(const char* id, const char* type, const char* fields)
    {
        GstStructure* s =
            gst_structure_from_string((std::string(type) + ", id=(string)" + id + ", " + fields).c_str(), nullptr);
        ASSERT_TRUE(s) << fields;
        gst_structure_set(raw, id, GST_TYPE_STRUCTURE, s, nullptr);
        gst_structure_free(s);
    }
    GstStructure* raw;
};

const StatsReport* find(const std::vector<StatsReport>& reports, const std::string& id)
{
    for (auto& r : reports) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

TEST(GstStatsTest, RtpEntriesTakeKindCodecAndFramesFromTheLayer)
{
    RawStats raw;
    // The video stream the layer decodes, mislabelled "audio" by webrtcbin, and the phantom entry of a
    // receive-only transceiver.
    raw.add("in-1", "inbound-rtp",
            "ssrc=(uint)1111, kind=(string)audio, codec-id=(string)codec-x, bytes-received=(guint64)5000");
    raw.add("out-9", "outbound-rtp", "ssrc=(uint)9999, kind=(string)video, bytes-sent=(guint64)0");
    raw.add("codec-empty", "codec", "clock-rate=(uint)90000");
    LayerStats layer;
    layer.timestampMs = 1000;
    layer.inbound.push_back({1111, MediaKind::video, 102, 4200, 57, 1920, 1080, 29});

    const auto reports = buildStatsReports(raw.raw, layer);
    const StatsReport* in = find(reports, "in-1");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->values["kind"], "video");
    EXPECT_EQ(in->values["bytesReceived"], 5000) << "webrtcbin's count when it has one";
    EXPECT_EQ(in->values["framesDecoded"], 57);
    EXPECT_EQ(in->values["frameWidth"], 1920);
    EXPECT_EQ(in->values["framesPerSecond"], 29.0);
    const StatsReport* codec = find(reports, in->values["codecId"].get<std::string>());
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->values["mimeType"], "video/H264");
    EXPECT_EQ(codec->values["payloadType"], 102);
    EXPECT_FALSE(find(reports, "out-9"));
    EXPECT_FALSE(find(reports, "codec-empty"));
    for (auto& r : reports) EXPECT_EQ(r.values["timestamp"], 1000.0) << r.id;
}

TEST(GstStatsTest, IceEntriesComeFromTheSelectedPairWhenThereIsOne)
{
    RawStats raw;
    // webrtcbin's candidate types may be swapped: the id tells which side an entry is.
    raw.add("ice-candidate-local_1", "remote-candidate", "candidate-type=(string)relay");
    raw.add("ice-candidate-remote_1", "local-candidate", "candidate-type=(string)host");
    LayerStats none;
    auto reports = buildStatsReports(raw.raw, none);
    EXPECT_EQ(find(reports, "ice-candidate-local_1")->type, "local-candidate");
    EXPECT_EQ(find(reports, "ice-candidate-local_1")->values["candidateType"], "relay");
    EXPECT_EQ(find(reports, "ice-candidate-remote_1")->type, "remote-candidate");

    LayerStats layer;
    layer.roundTripTime = 0.012;
    layer.selectedPair.emplace(LayerStats::Candidate{"127.0.0.1", 50000, "relay", "udp"},
                               LayerStats::Candidate{"127.0.0.1", 50002, "host", "udp"});
    reports = buildStatsReports(raw.raw, layer);
    EXPECT_FALSE(find(reports, "ice-candidate-local_1")) << "replaced by the selected pair";
    const StatsReport* transport = nullptr;
    for (auto& r : reports) {
        if (r.type == "transport") transport = &r;
    }
    ASSERT_TRUE(transport);
    const StatsReport* pair = find(reports, transport->values["selectedCandidatePairId"].get<std::string>());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->values["currentRoundTripTime"], 0.012);
    EXPECT_EQ(find(reports, pair->values["localCandidateId"].get<std::string>())->values["candidateType"], "relay");
    EXPECT_EQ(find(reports, pair->values["remoteCandidateId"].get<std::string>())->values["candidateType"], "host");
}

TEST(GstStatsTest, CamelCase)
{
    EXPECT_EQ(camelCase("bytes-received"), "bytesReceived");
    EXPECT_EQ(camelCase("remote-candidate-id"), "remoteCandidateId");
    EXPECT_EQ(camelCase("ssrc"), "ssrc");
}

}  // namespace
}  // namespace pv::gst
