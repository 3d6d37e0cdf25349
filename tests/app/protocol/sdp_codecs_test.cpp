/*
 * Tests preferH264, which rewrites the payload list of each m=video line so that payloads mapped
 * to H264 by an a=rtpmap line come first. Everything else in the text is left as it was, byte for
 * byte: other lines, line endings and a final line without a terminator.
 */
#include "app/protocol/sdp_codecs.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(PreferH264, WithoutH264TheTextComesBackByteForByte)
{
    // There is no H264 mapping here, and the malformed m=video line with a double space must pass
    // through unchanged as well.
    const std::string sdp =
        "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:97 rtx/90000\r\nm=video  9 x\r\n";
    EXPECT_EQ(preferH264(sdp), sdp);
}

TEST(PreferH264, MovesH264PayloadsFirstInRtpmapOrderOnEveryVideoLine)
{
    // The audio line also lists 102 but is left alone. On the first video line, 102 and 127 move
    // ahead of 96 and 97, keeping their rtpmap order. "H2640" is not H264, and 127 already leads
    // the second video line, so that line stays the same.
    const std::string sdp =
        "v=0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111 102\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 127\r\n"
        "a=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:102 H264/90000\r\n"
        "a=rtpmap:127 H264/90000\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 127 98\r\n"
        "a=rtpmap:1024 H2640/90000\r\n";
    EXPECT_EQ(preferH264(sdp),
              "v=0\r\n"
              "m=audio 9 UDP/TLS/RTP/SAVPF 111 102\r\n"
              "m=video 9 UDP/TLS/RTP/SAVPF 102 127 96 97\r\n"
              "a=rtpmap:96 VP8/90000\r\n"
              "a=rtpmap:102 H264/90000\r\n"
              "a=rtpmap:127 H264/90000\r\n"
              "m=video 9 UDP/TLS/RTP/SAVPF 127 98\r\n"
              "a=rtpmap:1024 H2640/90000\r\n");
}

// Payload 102 is mapped twice, once per section. Each video line still lists it once, ahead of 96.
TEST(PreferH264, APayloadNumberMappedInTwoVideoSectionsIsListedOnce)
{
    // A screen and a camera section of one offer both map 102 to H.264.
    const std::string sdp =
        "v=0\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 102\r\n"
        "a=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:102 H264/90000\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 102\r\n"
        "a=rtpmap:96 VP8/90000\r\n"
        "a=rtpmap:102 H264/90000\r\n";
    EXPECT_EQ(preferH264(sdp),
              "v=0\r\n"
              "m=video 9 UDP/TLS/RTP/SAVPF 102 96\r\n"
              "a=rtpmap:96 VP8/90000\r\n"
              "a=rtpmap:102 H264/90000\r\n"
              "m=video 9 UDP/TLS/RTP/SAVPF 102 96\r\n"
              "a=rtpmap:96 VP8/90000\r\n"
              "a=rtpmap:102 H264/90000\r\n");
}

TEST(PreferH264, KeepsLineCountAndTheLastLineWithoutTerminator)
{
    // An rtpmap that appears before the m=video line still counts. The last line keeps its lack of
    // a CRLF.
    EXPECT_EQ(preferH264("a=rtpmap:100 H264/90000\r\nm=video 9 RTP/AVP 96 100"),
              "a=rtpmap:100 H264/90000\r\nm=video 9 RTP/AVP 100 96");
}

}  // namespace
}  // namespace pv
