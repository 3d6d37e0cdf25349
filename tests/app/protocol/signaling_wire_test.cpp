// What the application puts on the wire and how every message survives a round trip.
#include "app/protocol/unknown_message.h"
#include "app/util/json_reader.h"
#include "sample_messages.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace pv {
namespace {

TEST(SignalingWire, SentFramesHaveTheTagFirstAndKeysInOrder)
{
    // Every frame opens with its t tag; a ping carries nothing else.
    EXPECT_EQ(PingMessage().encode(), R"({"t":"ping"})");

    // A default RegisterMessage writes device_token as null instead of dropping it, accepts
    // incoming, is not trusted and has no hardware_id key at all.
    RegisterMessage first;
    first.pubkey = "cHVi";
    first.device = {.name = "PC", .platform = "linux", .osVersion = "12", .appVersion = "1.0"};
    EXPECT_EQ(first.encode(),
              R"({"t":"register","pubkey":"cHVi","device_token":null,"device":{"name":"PC","platform":"linux",)"
              R"("os_version":"12","app_version":"1.0"},"accepts_incoming":true,"trusted":false})");
    // With a hardware id set, hardware_id sits between accepts_incoming and trusted, so an
    // optional key keeps a fixed slot in the order.
    EXPECT_EQ(
        test::sampleRegister().encode(),
        R"({"t":"register","pubkey":"cHVi","device_token":"tok","device":{"name":"Office PC","platform":"linux",)"
        R"("os_version":"Debian 12","app_version":"1.0.0"},"accepts_incoming":false,"hardware_id":"hw","trusted":true})");

    EXPECT_EQ(test::sampleConnect().encode(),
              R"({"t":"connect","req":"6f1c2b1e-0000-4000-8000-000000000001","host_id":"987654324",)"
              R"("from":{"pv_id":"123456782","name":"Ana","initials":"A","pubkey":"cHVi","platform":"linux"},)"
              R"("rights":["control","files"],"auth":{"kind":"session","nonce":"bm9uY2U=","proof":"cHJvb2Y="}})");

    PresenceSubMessage sub;
    sub.ids = {"123456782"};
    EXPECT_EQ(sub.encode(), R"({"t":"presence_sub","ids":["123456782"]})");

    EXPECT_EQ(
        test::sampleSdp().encode(),
        R"({"t":"sdp","req":"r1","to":"987654324","desc":{"type":"offer","sdp":"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n"}})");
    // Without a media section, sdpMid and sdpMLineIndex are still written, as null.
    EXPECT_EQ(test::sampleIce(false).encode(),
              R"({"t":"ice","req":"r1","to":"987654324","cand":{"candidate":"candidate:1 1 udp 2122260223 127.0.0.1 )"
              R"(50000 typ host","sdpMid":null,"sdpMLineIndex":null}})");
    EXPECT_EQ(test::sampleBye().encode(), R"({"t":"bye","req":"r1","to":"987654324","reason":"ended_by_host"})");
}

TEST(SignalingWire, RefusalCarriesReasonAndAcceptanceCarriesTheHostKey)
{
    // A refusal sends an empty rights list and its reason; an acceptance writes reason as null and
    // adds host_pubkey last.
    EXPECT_EQ(test::sampleAnswer(false).encode(),
              R"({"t":"answer","req":"r1","accepted":false,"rights":[],"reason":"declined"})");
    EXPECT_EQ(test::sampleAnswer(true).encode(),
              R"({"t":"answer","req":"r1","accepted":true,"rights":["control","clipboard"],"reason":null,)"
              R"("host_pubkey":"aG9zdA=="})");
}

TEST(SignalingWire, ServiceFramesHaveTheTagFirstAndKeysInOrder)
{
    EXPECT_EQ(
        test::sampleRegistered().encode(),
        R"({"t":"registered","pv_id":"123456782","device_token":"tok","expires_at":"2026-06-01T12:00:00.000500Z",)"
        R"("ice":{"iceServers":[{"urls":["turn:127.0.0.1:3478?transport=udp"],"username":"1750000000:123456782",)"
        R"("credential":"c2VjcmV0"}]},"linked":true,"trusted":false,"trusted_reason":"not_opted_in"})");
    // An online entry writes last_seen as null; an offline one carries the time as text.
    EXPECT_EQ(test::samplePresence().encode(),
              R"({"t":"presence","items":[{"pv_id":"123456782","online":true,"last_seen":null},)"
              R"({"pv_id":"987654324","online":false,"last_seen":"2026-01-02T03:04:05.000Z"}]})");
    EXPECT_EQ(
        test::sampleIncoming().encode(),
        R"({"t":"incoming","req":"r1","from":{"pv_id":"123456782","name":"Ana","initials":"A","pubkey":"cHVi",)"
        R"("platform":"linux"},"rights":["control","audio","record"],"auth":{"kind":"trusted","nonce":"bm9uY2U=",)"
        R"("proof":""},"expires_in":45})");
    // On the wire req comes right after the tag, although the constructor takes it last.
    EXPECT_EQ(ErrorMessage("rate_limited", "slow down", 30, "r1").encode(),
              R"({"t":"error","req":"r1","code":"rate_limited","message":"slow down","retry_after":30})");
    PongMessage pong;
    pong.ts = 17;
    EXPECT_EQ(pong.encode(), R"({"t":"pong","ts":17})");
}

// Checks the decoded subclass, tag, JSON and encoded text, so a decoder that picked a different
// class, lost a field or reordered keys fails. ASSERT_TRUE here only returns from this helper, so
// the calling loop goes on to the next message.
void expectRoundTrip(const SignalingMessage& sent, const std::unique_ptr<SignalingMessage>& received)
{
    ASSERT_TRUE(received);
    EXPECT_EQ(typeid(*received), typeid(sent));
    EXPECT_EQ(received->type(), sent.type());
    EXPECT_EQ(received->toJson(), sent.toJson());
    EXPECT_EQ(received->encode(), sent.encode());
}

TEST(SignalingWire, EveryServiceMessageRoundTripsThroughTheAppDecoder)
{
    for (const auto& m : test::sampleServiceMessages()) {
        // Labels any failure with the frame being checked.
        SCOPED_TRACE(m->encode());
        // decode is the application's decoder, applied to frames the service sends.
        expectRoundTrip(*m, SignalingMessage::decode(m->encode()));
    }
}

TEST(SignalingWire, EveryAppMessageRoundTripsThroughTheServiceDecoder)
{
    for (const auto& m : test::sampleClientMessages()) {
        SCOPED_TRACE(m->encode());
        // decodeClientMessage reads frames the application sends, as the service would.
        expectRoundTrip(*m, SignalingMessage::decodeClientMessage(m->encode()));
    }
}

TEST(SignalingWire, EachDecoderTreatsTheOtherDirectionsTagsAsUnknown)
{
    // A frame of the wrong direction is not an error: it becomes an UnknownMessage that keeps its
    // tag.
    const auto atService = SignalingMessage::decodeClientMessage(test::sampleRegistered().encode());
    ASSERT_TRUE(atService->as<UnknownMessage>());
    EXPECT_EQ(atService->type(), "registered");
    EXPECT_FALSE(atService->as<RegisteredMessage>());

    const auto atApp = SignalingMessage::decode(test::sampleConnect().encode());
    ASSERT_TRUE(atApp->as<UnknownMessage>());
    // Re-encoding an unknown frame gives it back whole, tag first.
    EXPECT_EQ(atApp->encode(), test::sampleConnect().encode());
}

TEST(SignalingWire, TypedEqualityComparesEveryKey)
{
    EXPECT_EQ(test::sampleConnect(), test::sampleConnect());
    ConnectMessage other = test::sampleConnect();
    // Changing only a nested field of auth is enough to make the messages differ.
    other.auth.proof = "";
    EXPECT_NE(other, test::sampleConnect());
}

TEST(SignalingWire, InvalidUtf8InAFieldIsReplacedNotThrown)
{
    ByeMessage bye;
    // The byte 0xff can never appear in UTF-8.
    bye.reason = "bad\xff";
    const auto back = SignalingMessage::decode(bye.encode());
    // Decoding replaces the bad byte with the UTF-8 encoding of U+FFFD instead of throwing.
    EXPECT_EQ(back->as<ByeMessage>()->reason, "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pv
