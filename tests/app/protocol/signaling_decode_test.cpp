// Defaults, tolerances and failures of the two decoders.
#include "app/protocol/unknown_message.h"
#include "app/util/format_error.h"
#include "sample_messages.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

// A decode that succeeds but produces the wrong class throws here, naming the type it got, so the
// failing test shows what was decoded instead.
template <class T>
T decodeAs(std::string_view text)
{
    const auto m = SignalingMessage::decode(text);
    const T* typed = m->as<T>();
    if (!typed) throw std::runtime_error("decoded as " + std::string(m->type()));
    return *typed;
}

TEST(SignalingDecode, AbsentKeysGiveTheirDefaults)
{
    // Without its keys, an incoming request defaults to a 60-second expiry and "session" auth with
    // an empty nonce and proof.
    const auto incoming = decodeAs<IncomingMessage>(R"({"t":"incoming","req":"r1"})");
    EXPECT_EQ(incoming.expiresIn, 60);
    EXPECT_EQ(incoming.auth, (ConnectAuth{.kind = "session", .nonce = "", .proof = ""}));
    EXPECT_EQ(incoming.from, RemotePeer{});
    EXPECT_TRUE(incoming.rights.empty());

    // A bye without a reason reads as "network".
    EXPECT_EQ(decodeAs<ByeMessage>(R"({"t":"bye"})").reason, "network");

    const auto error = decodeAs<ErrorMessage>(R"({"t":"error"})");
    EXPECT_EQ(error.code, "internal");
    EXPECT_EQ(error.message, "");
    EXPECT_FALSE(error.req);
    EXPECT_EQ(error.retryAfter, 0);

    const auto answer = decodeAs<AnswerMessage>(R"({"t":"answer"})");
    EXPECT_FALSE(answer.accepted);
    EXPECT_FALSE(answer.reason);
    EXPECT_FALSE(answer.hostPubkey);

    // The line index 1.9 is truncated to 1, and the missing candidate text and mid take their
    // defaults.
    const auto ice = decodeAs<IceMessage>(R"({"t":"ice","cand":{"sdpMLineIndex":1.9}})");
    EXPECT_EQ(ice.cand.candidate, "");
    EXPECT_FALSE(ice.cand.sdpMid);
    EXPECT_EQ(ice.cand.sdpMLineIndex, 1);

    const auto registered = decodeAs<RegisteredMessage>(R"({"t":"registered"})");
    EXPECT_TRUE(registered.ice.iceServers.empty());
    EXPECT_FALSE(registered.expiresAt);
    // An empty ice object gives no servers, the same as a missing one.
    EXPECT_EQ(decodeAs<RegisteredMessage>(R"({"t":"registered","ice":{}})").ice.iceServers.size(), 0u);
}

TEST(SignalingDecode, RightsListsKeepOnlyKnownNames)
{
    // "admin" is unknown and 7 is not a string, so only control is kept.
    const auto answer = decodeAs<AnswerMessage>(R"({"t":"answer","accepted":true,"rights":["control","admin",7]})");
    EXPECT_EQ(answer.rights, std::vector<SessionRight>{SessionRight::control});
}

TEST(SignalingDecode, FlagsAreTrueOnlyWhenExactlyTrue)
{
    // In a registered message, the string "true" and the number 1 read as false rather than
    // throwing. Only a JSON true sets a flag.
    const auto loose = decodeAs<RegisteredMessage>(R"({"t":"registered","linked":"true","trusted":1})");
    EXPECT_FALSE(loose.linked);
    EXPECT_FALSE(loose.trusted);
    const auto strict = decodeAs<RegisteredMessage>(R"({"t":"registered","linked":true,"trusted":true})");
    EXPECT_TRUE(strict.linked);
    EXPECT_TRUE(strict.trusted);
}

TEST(SignalingDecode, DatesAreLenientAndComeBackInLocalTime)
{
    // Paris is pinned so the times without an offset are read in a known zone.
    test::ScopedTimeZone tz("Europe/Paris");
    const auto p = decodeAs<PresenceMessage>(
        R"({"t":"presence","items":[{"pv_id":"1","last_seen":"2026-01-02T03:04:05+01:00"},)"
        R"({"pv_id":"2","last_seen":"2026-01-02 03:04"},{"pv_id":"3","last_seen":"recently"},{}]})");
    ASSERT_EQ(p.items.size(), 4u);
    ASSERT_TRUE(p.items[0].lastSeen);
    EXPECT_FALSE(p.items[0].lastSeen->isUtc());
    // 03:04:05 at +01:00 is the same instant as 02:04:05 UTC, even though the value is held in
    // local time.
    EXPECT_TRUE(p.items[0].lastSeen->isAtSameMomentAs(DateTime::utc({2026, 1, 2, 2, 4, 5})));
    // Text without an offset or seconds is taken as local time.
    EXPECT_EQ(p.items[1].lastSeen, DateTime::local({2026, 1, 2, 3, 4}));
    // An unreadable date leaves the value empty, and an empty item equals the default item.
    EXPECT_FALSE(p.items[2].lastSeen);
    EXPECT_EQ(p.items[3], PresenceItem{});
    // Written back in UTC, whatever the zone of the reader.
    EXPECT_EQ(p.items[0].toJson()["last_seen"], "2026-01-02T02:04:05.000Z");
}

TEST(SignalingDecode, UnknownAndMissingTagsAreNotErrors)
{
    // An object with no tag becomes an UnknownMessage that keeps the whole object and reports an
    // empty type.
    const auto none = SignalingMessage::decode(R"({"a":1})");
    ASSERT_TRUE(none->as<UnknownMessage>());
    EXPECT_EQ(none->type(), "");
    EXPECT_EQ(none->as<UnknownMessage>()->object, Json::parse(R"({"a":1})"));

    const auto future = SignalingMessage::decode(R"({"t":"kick","why":"maintenance"})");
    ASSERT_TRUE(future->as<UnknownMessage>());
    EXPECT_EQ(future->as<UnknownMessage>()->object["why"], "maintenance");
    // A null tag is treated like a missing one, whereas a numeric tag throws.
    EXPECT_EQ(SignalingMessage::decode(R"({"t":null})")->type(), "");
}

TEST(SignalingDecode, WrongTypesAndNonObjectsThrow)
{
    // Non-objects, cut-off or empty text, and keys of the wrong JSON type all throw a FormatError.
    for (const char* text : {
             R"({"t":5})",
             R"([{"t":"pong"}])",
             R"("pong")",
             R"({"t":"pong")",
             "",
             R"({"t":"pong","ts":"1"})",
             R"({"t":"answer","accepted":"yes"})",
             R"({"t":"answer","rights":"control"})",
             R"({"t":"answer","reason":0})",
             R"({"t":"sdp","desc":"offer"})",
             R"({"t":"sdp","desc":{"sdp":1}})",
             R"({"t":"ice","cand":{"sdpMLineIndex":"0"}})",
             R"({"t":"ice","cand":{"sdpMid":0}})",
             R"({"t":"incoming","from":[]})",
             R"({"t":"incoming","auth":"session"})",
             R"({"t":"incoming","expires_in":"60"})",
             R"({"t":"presence","items":{}})",
             R"({"t":"presence","items":["123456782"]})",
             R"({"t":"presence","items":[{"online":"yes"}]})",
             R"({"t":"registered","ice":[]})",
             R"({"t":"registered","ice":{"iceServers":{}}})",
             R"({"t":"registered","expires_at":1750000000})",
             R"({"t":"registered","pv_id":123456782})",
             R"({"t":"error","retry_after":"2"})",
             R"({"t":"bye","reason":false})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SignalingMessage::decode(text), FormatError);
    }
}

TEST(SignalingDecode, ServiceDecoderAppliesTheSameRules)
{
    // decodeClientMessage reads the messages clients send. A bare register has no device token, a
    // default device, and acceptsIncoming defaulting to true.
    const auto reg = SignalingMessage::decodeClientMessage(R"({"t":"register","pubkey":"cHVi"})");
    ASSERT_TRUE(reg->as<RegisterMessage>());
    EXPECT_FALSE(reg->as<RegisterMessage>()->deviceToken);
    EXPECT_TRUE(reg->as<RegisterMessage>()->acceptsIncoming);
    EXPECT_EQ(reg->as<RegisterMessage>()->device, RegisterMessage::Device{});

    // Numeric ids in a presence subscription are turned into their text form.
    const auto sub = SignalingMessage::decodeClientMessage(R"({"t":"presence_sub","ids":[123456782,"987654324"]})");
    EXPECT_EQ(sub->as<PresenceSubMessage>()->ids, (std::vector<std::string>{"123456782", "987654324"}));

    for (const char* text : {
             R"({"t":"register","device":"PC"})",
             R"({"t":"register","device":{"os_version":12}})",
             R"({"t":"register","device_token":1})",
             R"({"t":"register","trusted":"no"})",
             R"({"t":"connect","from":"123456782"})",
             R"({"t":"connect","auth":{"nonce":[]}})",
             R"({"t":"connect","host_id":987654324})",
             R"({"t":"presence_sub","ids":"123456782"})",
             R"({"t":"ping","x":1,"t":[]})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SignalingMessage::decodeClientMessage(text), FormatError);
    }
}

}  // namespace
}  // namespace pv
