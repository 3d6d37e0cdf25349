// Reading what comes from outside the layer: SDP, ICE server lists, constraints, configuration.
#include "app/services/webrtc/ice_server_uris.h"
#include "app/services/webrtc/media_constraints.h"
#include "app/services/webrtc/rtc_types.h"
#include "app/services/webrtc/sdp_media.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

const char* const offer =
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE video0 audio1 application2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102\r\nc=IN IP4 0.0.0.0\r\na=mid:video0\r\na=recvonly\r\n"
    "a=rtpmap:96 VP8/90000\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 packetization-mode=0\r\n"
    "a=rtpmap:102 h264/90000\r\na=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio1\r\na=sendonly\r\na=rtpmap:111 OPUS/48000/2\r\n"
    "a=msid:cam-stream track-1\r\na=ssrc:1234 cname:x\r\na=ssrc:1234 msid:other track-1\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:application2\r\n";

TEST(SdpMediaTest, ReadsSectionsCodecsAndDirections)
{
    const auto media = parseSdpMedia(offer);
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0].kind, "video");
    EXPECT_EQ(media[0].mid, "video0");
    EXPECT_EQ(media[0].direction, "recvonly");
    EXPECT_EQ(media[0].payloadTypeFor("H264"), 102) << "packetization-mode=1 wins over the first H264";
    EXPECT_EQ(media[0].payloadTypeFor("OPUS"), std::nullopt);
    EXPECT_EQ(media[1].payloadTypeFor("opus"), 111);
    EXPECT_EQ(media[1].streamId, "cam-stream") << "a=msid wins over the ssrc attribute";
    EXPECT_EQ(media[1].ssrcs, std::vector<std::uint32_t>{1234});
    EXPECT_EQ(media[2].direction, "sendrecv") << "default";

    // Remote "sendonly" means the peer sends; remote "recvonly" means it does not.
    EXPECT_FALSE(media[0].peerSends(true));
    EXPECT_TRUE(media[1].peerSends(true));
    EXPECT_TRUE(parseSdpMedia("m=video 9 RTP/AVP 96\n").at(0).peerSends(true)) << "LF-only lines";
}

TEST(IceServerUrisTest, TurnsTheSignalingListIntoWebrtcbinUris)
{
    const Json servers = Json::parse(R"([
        {"urls": ["stun:stun.example.org:3478"]},
        {"urls": "turn:127.0.0.1:3478?transport=udp", "username": "1767225600:pv user", "credential": "ab+c/d=="},
        {"urls": ["turns:relay.example.org:5349"], "username": "u", "credential": "p"}])");
    const IceServerUris uris = iceServerUris(servers);
    EXPECT_EQ(uris.stun, std::vector<std::string>{"stun://stun.example.org:3478"});
    EXPECT_EQ(uris.turn,
              (std::vector<std::string>{"turn://1767225600%3Apv%20user:ab%2Bc%2Fd%3D%3D@127.0.0.1:3478?transport=udp",
                                        "turns://u:p@relay.example.org:5349"}));
    EXPECT_TRUE(iceServerUris(Json::array()).stun.empty());

    for (const char* bad : {R"([{"username": "u"}])", R"([{"urls": ["turn:h:1"]}])", R"([{"urls": ["http://h"]}])",
                            R"([{"urls": [3]}])", R"({"urls": []})", R"([{"urls": ["stun:"]}])"}) {
        EXPECT_THROW(iceServerUris(Json::parse(bad)), RtcError) << bad;
    }
}

TEST(MediaConstraintsTest, ReadsTheMapsTheEngineWrites)
{
    const auto screen = DisplayMediaConstraints::fromJson(
        Json::parse(R"({"video": {"mandatory": {"frameRate": 60}, "cursor": "never"}, "audio": true})"));
    EXPECT_EQ(screen.frameRate, 60);
    EXPECT_FALSE(screen.cursorShown);
    EXPECT_TRUE(screen.audio);
    EXPECT_FALSE(screen.sourceId);

    const auto switched = DisplayMediaConstraints::fromJson(Json::parse(
        R"({"video": {"deviceId": {"exact": "screen:1"}, "mandatory": {"frameRate": 60}}, "audio": false})"));
    EXPECT_EQ(switched.sourceId, "screen:1");
    EXPECT_TRUE(switched.cursorShown);
    EXPECT_FALSE(switched.audio);

    const auto camera = UserMediaConstraints::fromJson(Json::parse(
        R"({"audio": false, "video": {"facingMode": "user", "width": 640, "height": 480, "frameRate": 24}})"));
    EXPECT_TRUE(camera.video);
    EXPECT_FALSE(camera.audio);
    EXPECT_EQ(camera.width, 640);
    EXPECT_EQ(camera.frameRate, 24);
    const auto microphone = UserMediaConstraints::fromJson(Json::parse(R"({"audio": true, "video": false})"));
    EXPECT_TRUE(microphone.audio);
    EXPECT_FALSE(microphone.video);

    for (const char* bad : {R"({"video": {"mandatory": {"frameRate": 0}}})", R"({"video": {"frameRate": 61}})",
                            R"({"video": {"deviceId": 3}})", R"({"video": false})", R"({"audio": "yes"})", "[]"}) {
        EXPECT_THROW(DisplayMediaConstraints::fromJson(Json::parse(bad)), RtcError) << bad;
    }
    EXPECT_THROW(UserMediaConstraints::fromJson(Json::parse(R"({"video": {"width": 4}})")), RtcError);
}

TEST(RtcConfigurationTest, ReadsTheEngineConfiguration)
{
    const auto c = RtcConfiguration::fromJson(Json::parse(
        R"({"iceServers": [{"urls": ["stun:h:19302"]}], "sdpSemantics": "unified-plan", "iceTransportPolicy": "relay",
            "bundlePolicy": "max-bundle"})"));
    EXPECT_EQ(c.iceServers.size(), 1u);
    EXPECT_EQ(c.iceTransportPolicy, "relay");
    EXPECT_EQ(RtcConfiguration::fromJson(Json::object()).iceTransportPolicy, "all");
    for (const char* bad : {R"({"sdpSemantics": "plan-b"})", R"({"iceTransportPolicy": "none"})",
                            R"({"iceServers": {}})", R"({"bundlePolicy": 1})"}) {
        EXPECT_THROW(RtcConfiguration::fromJson(Json::parse(bad)), RtcError) << bad;
    }
}

}  // namespace
}  // namespace pv
