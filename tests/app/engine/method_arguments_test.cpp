/*
 * Tests MethodArguments, a typed reader over one MethodValue argument. An accessor returns a value
 * only when the key holds the type it reads; on any other type, or a missing key, it gives the
 * caller's default, nullopt or an empty value. The first test reads one mixed map through every
 * accessor, and the second shows that an argument which is not a map has no keys at all.
 */
#include "app/engine/method_arguments.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(MethodArguments, KeysAreReadByTypeAndAWrongTypeReadsAsAbsent)
{
    const MethodValue arg = MethodValue::map({
        {"i32", std::int32_t{4}},
        {"i64", std::int64_t{4}},
        {"d", 0.5},
        {"b", true},
        {"s", "é"},
        {"n", nullptr},
        {"mods", MethodValue::list({"ctrl", std::int32_t{1}, "shift", nullptr})},
    });
    const MethodArguments a(arg);

    EXPECT_EQ(a.int32("i32"), 4);
    EXPECT_EQ(a.int32("i64"), std::nullopt);  // a 64-bit integer counts as absent
    EXPECT_EQ(a.int32("d"), std::nullopt);
    // With a default given, a type mismatch returns that default instead of nullopt.
    EXPECT_EQ(a.int32("i64", 0), 0);
    EXPECT_EQ(a.int64("i32"), 4);
    EXPECT_EQ(a.int64("i64"), 4);
    EXPECT_EQ(a.int64("d"), std::nullopt);

    EXPECT_EQ(a.number("d"), 0.5);
    // number() widens both integer sizes to double, so 4 and 4L both read as 4.0.
    EXPECT_EQ(a.number("i32"), 4.0);
    EXPECT_EQ(a.number("i64"), 4.0);
    EXPECT_EQ(a.number("s", 9.0), 9.0);
    // Without a default, a missing key reads as 0.0 from number().
    EXPECT_EQ(a.number("missing"), 0.0);

    EXPECT_TRUE(a.boolean("b"));
    EXPECT_FALSE(a.boolean("i32"));  // the number 1 is not a bool
    EXPECT_TRUE(a.boolean("missing", true));

    EXPECT_EQ(a.string("s"), "é");
    // A null value reads as the empty string, as a missing key would.
    EXPECT_EQ(a.string("n"), "");
    EXPECT_EQ(a.string("b", "left"), "left");

    // stringList keeps only the string elements and skips the 1 and the null, so four elements
    // give two.
    EXPECT_EQ(a.stringList("mods"), (std::vector<std::string>{"ctrl", "shift"}));
    // A key whose value is not a list gives an empty list.
    EXPECT_TRUE(a.stringList("s").empty());
}

TEST(MethodArguments, AnArgumentThatIsNotAMapHasNoKeys)
{
    // Null, a bool and a list all lack keys, even a list that holds the text "on".
    for (const MethodValue& arg : {MethodValue(), MethodValue(true), MethodValue::list({"on", true})}) {
        const MethodArguments a(arg);
        EXPECT_EQ(a.value("on"), nullptr) << arg.describe();
        EXPECT_FALSE(a.boolean("on"));
        EXPECT_EQ(a.int32("index", 0), 0);
    }
}

}  // namespace
}  // namespace pv
