#include "server/signaling/cluster_link.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

// Every byte of every field survives the trip between nodes, separators and digits included; a
// damaged message is refused rather than misread.
TEST(RoutedFrameTest, FieldsSurviveAndDamageIsRefused)
{
    RoutedFrame f{"sdp",
                  "123456782",
                  "req:12\n3",
                  RoutedFrame::Effect::relay,
                  "111111118",
                  "123456782",
                  "node-a",
                  1,
                  R"({"t":"sdp","req":"req:12\n3","sdp":{"sdp":"v=0\r\n"}})"};
    const std::string text = f.encode();
    const auto back = RoutedFrame::decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, f.type);
    EXPECT_EQ(back->to, f.to);
    EXPECT_EQ(back->req, f.req);
    EXPECT_EQ(back->effect, f.effect);
    EXPECT_EQ(back->controllerId, f.controllerId);
    EXPECT_EQ(back->hostId, f.hostId);
    EXPECT_EQ(back->origin, f.origin);
    EXPECT_EQ(back->hops, 1);
    EXPECT_EQ(back->text, f.text);

    EXPECT_FALSE(RoutedFrame::decode(text.substr(0, text.size() - 1)));
    EXPECT_FALSE(RoutedFrame::decode(text + "x"));
    EXPECT_FALSE(RoutedFrame::decode("999999:abc"));
    EXPECT_FALSE(RoutedFrame::decode(""));
}

}  // namespace
}  // namespace pv::server
