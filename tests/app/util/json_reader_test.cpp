/*
 * Checks JsonReader, a typed view over a parsed JSON object. A missing or null key gives the
 * fallback or an empty result, and a value of the wrong type throws FormatError. Numbers truncate
 * toward zero and clamp to the int64 range, any scalar reads as text, dates parse leniently, and
 * nested objects come back as readers. parseJsonObject accepts only an object and keeps key order.
 */
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(JsonReader, MissingAndNullGiveTheFallback)
{
    const Json j = parseJsonObject(R"({"a": null})");
    const JsonReader r(j);
    EXPECT_EQ(r.string("a", "x"), "x");
    EXPECT_EQ(r.string("b", "y"), "y");
    EXPECT_TRUE(r.boolean("a", true));
    EXPECT_EQ(r.integer("a", 7), 7);
    EXPECT_FALSE(r.optionalString("a"));
    EXPECT_FALSE(r.optionalInteger("b"));
    EXPECT_TRUE(r.stringList("a").empty());
    EXPECT_FALSE(r.object("a"));
    EXPECT_FALSE(r.date("a"));
    // has is false for a key whose value is null, not only for a missing key.
    EXPECT_FALSE(r.has("a"));
}

TEST(JsonReader, WrongTypeThrows)
{
    const Json j = parseJsonObject(R"({"s": 1, "b": "true", "n": "3", "o": [], "l": {}, "d": 5})");
    const JsonReader r(j);
    EXPECT_THROW(r.string("s"), FormatError);
    EXPECT_THROW(r.boolean("b"), FormatError);
    EXPECT_THROW(r.integer("n"), FormatError);
    EXPECT_THROW(r.number("n"), FormatError);
    EXPECT_THROW(r.object("o"), FormatError);
    EXPECT_THROW(r.stringList("l"), FormatError);
    EXPECT_THROW(r.date("d"), FormatError);
    // The string "true" is not the boolean true, so isTrue gives false where boolean throws.
    EXPECT_FALSE(r.isTrue("b"));  // "exactly true" never throws
}

TEST(JsonReader, NumbersTruncateTowardZero)
{
    const Json j = parseJsonObject(
        R"({"a": 2.9, "b": -2.9, "c": 7, "d": 1e300, "e": 18446744073709551615, "f": -0.5})");
    const JsonReader r(j);
    EXPECT_EQ(r.integer("a"), 2);
    EXPECT_EQ(r.integer("b"), -2);
    EXPECT_EQ(r.integer("c"), 7);
    // 1e300 and 2^64−1 both exceed INT64_MAX, and integer clamps them to it rather than wrapping.
    EXPECT_EQ(r.integer("d"), INT64_MAX);
    EXPECT_EQ(r.integer("e"), INT64_MAX);
    EXPECT_EQ(r.integer("f"), 0);
    EXPECT_DOUBLE_EQ(r.number("c"), 7.0);
}

TEST(JsonReader, ListElementsAndAnyValueBecomeText)
{
    const Json j = parseJsonObject(R"({"l": ["a", 12, 1.5, true, null], "id": 42, "big": 12345678901234})");
    const JsonReader r(j);
    // A null element becomes the text "null" rather than being dropped or throwing.
    EXPECT_EQ(r.stringList("l"), (std::vector<std::string>{"a", "12", "1.5", "true", "null"}));
    EXPECT_EQ(r.text("id"), "42");
    // A large integer is written with all its digits, not in exponent form.
    EXPECT_EQ(r.text("big"), "12345678901234");
    EXPECT_EQ(r.text("none", "fallback"), "fallback");
}

TEST(JsonReader, DatesAreLenientAndNestedObjectsAreReaders)
{
    const Json j = parseJsonObject(R"({"d": "2026-12-15T10:00:00Z", "bad": "soon", "o": {"k": "v"}})");
    const JsonReader r(j);
    ASSERT_TRUE(r.date("d"));
    EXPECT_TRUE(r.date("d")->isUtc());
    // An unparsable date string gives no value, whereas a non-string date such as 5 throws.
    EXPECT_FALSE(r.date("bad"));
    EXPECT_EQ(r.object("o")->string("k"), "v");
}

TEST(JsonParsing, OnlyObjectsPassTheObjectParser)
{
    EXPECT_THROW(parseJsonObject("[1]"), FormatError);
    EXPECT_THROW(parseJsonObject("\"x\""), FormatError);
    EXPECT_THROW(parseJsonObject("{"), FormatError);
    // The reader's constructor refuses a non-object as well, not only the parser.
    EXPECT_THROW(JsonReader(Json::array()), FormatError);
    EXPECT_EQ(parseJsonObject(R"({"b":1,"a":2})").dump(), R"({"b":1,"a":2})");  // order kept
}

}  // namespace
}  // namespace pv
