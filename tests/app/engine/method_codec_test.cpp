/*
 * Pins down method_codec, the binary encoding of MethodValue, MethodCall and MethodResponse.
 * Round-trip tests check that decoding an encoding gives back an equal value of the same type. One
 * test fixes the exact bytes of a call so both ends of the channel agree, and the last test lists
 * malformed inputs, each of which must throw FormatError.
 */
#include "app/engine/method_codec.h"

#include "app/util/format_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pv {
namespace {

using Type = MethodValue::Type;

// One value that mixes maps, lists, bytes, a 64-bit integer, null, an empty list and lists nested
// inside lists; the round-trip tests for values and answers both reuse it.
MethodValue nested()
{
    return MethodValue::map({
        {"screens", MethodValue::list({MethodValue::map({{"index", std::int32_t{0}}, {"primary", true}}),
                                       MethodValue::map({{"index", std::int32_t{1}}, {"primary", false}})})},
        {"png", Bytes{0x89, 'P', 'N', 'G', 0, 0xff}},
        {"serial", std::int64_t{1} << 40},
        {"mods", MethodValue::stringList({"ctrl", "alt"})},
        {"text", nullptr},
        {"empty", MethodValue::List{}},
        {"deep", MethodValue::list({MethodValue::list({MethodValue::map({{"k", "v"}})})})},
    });
}

TEST(MethodCodec, EveryValueTypeSurvivesARoundTripWithItsType)
{
    // The cases cover each type's extremes, negative zero, infinity, an empty string, non-ASCII
    // text and empty containers.
    const std::vector<MethodValue> values = {
        nullptr,
        true,
        false,
        std::int32_t{0},
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(),
        std::int64_t{5},  // small, but still a 64-bit integer
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        0.5,
        -0.0,
        std::numeric_limits<double>::infinity(),
        "",
        "Écran 1 — ✓",
        std::string(300, 'x'),  // a size that needs two bytes
        Bytes{},
        Bytes{0, 1, 2, 0xfe, 0xff},
        MethodValue::List{},
        MethodValue::Map{},
        nested(),
    };
    for (const MethodValue& v : values) {
        const MethodValue back = method_codec::decodeValue(method_codec::encodeValue(v));
        EXPECT_EQ(back, v) << v.describe();
        // Each value's type is compared as well as its equality.
        EXPECT_EQ(back.type(), v.type()) << v.describe();
    }
    // -0.0 == 0.0 holds for doubles, so only the sign bit proves that negative zero survived.
    EXPECT_TRUE(std::signbit(*method_codec::decodeValue(method_codec::encodeValue(-0.0)).getIf<double>()));
}

TEST(MethodCodec, Int32AndInt64AreDifferentValues)
{
    const MethodValue i32 = std::int32_t{7}, i64 = std::int64_t{7};
    EXPECT_NE(i32, i64);
    EXPECT_NE(method_codec::encodeValue(i32), method_codec::encodeValue(i64));
    // A decoded 7 stays an int64 even though it would fit in 32 bits.
    EXPECT_NE(method_codec::decodeValue(method_codec::encodeValue(i64)).getIf<std::int64_t>(), nullptr);
    EXPECT_EQ(method_codec::decodeValue(method_codec::encodeValue(i64)).getIf<std::int32_t>(), nullptr);
}

TEST(MethodCodec, CallsKeepTheMethodTheArgumentAndTheKeyOrder)
{
    const MethodCall call{"mouseButton",
                          MethodValue::map({{"x", 0.25}, {"y", 0.75}, {"button", "left"}, {"down", true}})};
    const MethodCall back = method_codec::decodeCall(method_codec::encodeCall(call));
    EXPECT_EQ(back.method, "mouseButton");
    EXPECT_EQ(back.argument, call.argument);
    const auto& map = *back.argument.getIf<MethodValue::Map>();
    ASSERT_EQ(map.size(), 4u);
    // Entries are indexed by position, and "button" is still third as inserted; a sorted map would
    // have put it first.
    EXPECT_EQ(map[2].first, "button");

    // Without an argument the call carries null.
    EXPECT_TRUE(method_codec::decodeCall(method_codec::encodeCall({"permissions", {}})).argument.isNull());
}

TEST(MethodCodec, WireFormatOfACallIsStable)
{
    // The host program and the application must agree byte for byte.
    const Bytes bytes =
        method_codec::encodeCall({"key", MethodValue::map({{"code", std::int32_t{4}}, {"down", true}})});
    // Any encoder change that alters these bytes breaks agreement with the other side.
    const Bytes expected = {7, 3, 'k', 'e', 'y', 13, 2, 7,   4,   'c', 'o', 'd', 'e',
                            3, 4, 0,   0,   0,   7,  4, 'd', 'o', 'w', 'n', 1};
    EXPECT_EQ(bytes, expected);
}

TEST(MethodCodec, AnswersOfEachKindRoundTrip)
{
    const std::vector<MethodResponse> answers = {
        MethodResponse::success(nested()),
        MethodResponse::success(nullptr),
        MethodResponse::failure({"launch_at_login", "registry write failed", nullptr}),
        MethodResponse::failure({"E", "", MethodValue::map({{"errno", std::int32_t{13}}})}),
        MethodResponse::notImplemented(),
    };
    for (const auto& a : answers) {
        // Success, success with null, errors with and without details, and notImplemented each
        // decode back to an equal answer.
        EXPECT_EQ(method_codec::decodeResponse(method_codec::encodeResponse(a)), a);
    }
    // notImplemented is the empty byte string in both directions.
    EXPECT_TRUE(method_codec::encodeResponse(MethodResponse::notImplemented()).empty());
    EXPECT_TRUE(method_codec::decodeResponse({}).isNotImplemented());
}

TEST(MethodCodec, MalformedInputIsRejected)
{
    // tooDeep repeats the same two-byte prefix once more than deepEnough, so decoding accepts
    // exactly maxDepth levels and rejects one more.
    Bytes tooDeep;
    for (int i = 0; i <= method_codec::maxDepth; ++i) tooDeep.insert(tooDeep.end(), {12, 1});
    tooDeep.push_back(0);
    Bytes deepEnough;
    for (int i = 0; i < method_codec::maxDepth; ++i) deepEnough.insert(deepEnough.end(), {12, 1});
    deepEnough.push_back(0);
    EXPECT_NO_THROW(method_codec::decodeValue(deepEnough));

    // Each case carries a label that is printed when its expectation fails.
    const std::vector<std::pair<const char*, Bytes>> values = {
        {"empty", {}},
        {"unknown type byte", {5}},
        {"truncated int32", {3, 1, 0}},
        {"truncated double", {6, 0, 0, 0}},
        {"string size past the end", {7, 5, 'a'}},
        {"huge list count", {12, 0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"endless size", {7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"map key not a string", {13, 1, 3, 1, 0, 0, 0, 0}},
        {"trailing byte", {0, 0}},
        {"nested too deep", tooDeep},
    };
    for (const auto& [what, bytes] : values) {
        // Every case must end in FormatError, the single error type the decoder uses for bad
        // input.
        EXPECT_THROW(method_codec::decodeValue(bytes), FormatError) << what;
    }
    EXPECT_THROW(method_codec::decodeCall(Bytes{3, 1, 0, 0, 0, 0}), FormatError) << "method name not a string";
    EXPECT_THROW(method_codec::decodeResponse(Bytes{2, 0}), FormatError) << "unknown answer kind";
    EXPECT_THROW(method_codec::decodeResponse(Bytes{1, 7, 1, 'E'}), FormatError) << "error without message";
}

}  // namespace
}  // namespace pv
