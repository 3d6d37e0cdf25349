/*
 * Tests the JSON form and helpers of Contact. The id accepts any JSON value as text. toJson writes
 * seven keys, with last_connected as local wall-clock time without a zone and null for absent
 * values. The presence fields online and lastSeen are not written, and wrong types throw
 * FormatError. initials takes the first letters of up to two words, and copyWith takes four
 * fields. ScopedTimeZone fixes the local zone so the time text is predictable.
 */
#include "app/models/contact.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Contact, IdAcceptsAnyJsonValueAsText)
{
    // The number 42 becomes "42", and null becomes the empty string.
    EXPECT_EQ(Contact::fromJson(parseJsonObject(R"({"id": 42})")).id, "42");
    EXPECT_EQ(Contact::fromJson(parseJsonObject(R"({"id": "c-1"})")).id, "c-1");
    EXPECT_EQ(Contact::fromJson(parseJsonObject(R"({"id": null})")).id, "");
}

TEST(Contact, WritesSevenKeysWithLocalDateAndNullsForNone)
{
    test::ScopedTimeZone tz("Europe/Paris");
    Contact c{.id = "c-1", .pvId = "123456782", .name = "Ana", .tags = {"work"}, .trusted = true};
    EXPECT_EQ(c.toJson().dump(), R"({"id":"c-1","pv_id":"123456782","name":"Ana","tags":["work"],"trusted":true,)"
                                 R"("last_connected":null,"platform":null})");

    // 08:30:00.250 UTC in Paris summer time (UTC+2) is written as 10:30:00.250 local.
    c.lastConnected = DateTime::utc({2026, 7, 14, 8, 30, 0, 250, 0});
    c.platform = "linux";
    const Json j = c.toJson();
    EXPECT_EQ(j["last_connected"], "2026-07-14T10:30:00.250");  // local wall-clock time, no zone
    EXPECT_EQ(j["platform"], "linux");
}

TEST(Contact, RoundTripKeepsStoredFieldsAndDropsPresence)
{
    test::ScopedTimeZone tz("America/New_York");
    Contact c{.id = "c-1", .pvId = "123456782", .name = "Ana", .tags = {"a", "b"}, .trusted = true};
    // Presence fields are set only to show they are not stored.
    c.online = true;
    c.lastSeen = DateTime::now();
    c.lastConnected = DateTime::local({2026, 1, 5, 9, 0, 1, 2, 3});
    c.platform = "windows";

    const Contact back = Contact::fromJson(parseJsonObject(c.toJson().dump()));
    Contact expected = c;
    expected.online = false;
    expected.lastSeen.reset();
    // The read-back contact equals the original with online reset to false and lastSeen cleared.
    EXPECT_EQ(back, expected);
}

TEST(Contact, LastConnectedReadsAnyIsoFormIntoLocalTime)
{
    test::ScopedTimeZone tz("Europe/Paris");
    const Contact z = Contact::fromJson(parseJsonObject(R"({"last_connected": "2026-07-14T08:30:00Z"})"));
    ASSERT_TRUE(z.lastConnected);
    // A "Z" time is converted to local time, not kept as UTC.
    EXPECT_FALSE(z.lastConnected->isUtc());
    EXPECT_TRUE(z.lastConnected->isAtSameMomentAs(DateTime::utc({2026, 7, 14, 8, 30})));
    // Unparsable time text reads as no date, while a non-string value throws below.
    EXPECT_FALSE(Contact::fromJson(parseJsonObject(R"({"last_connected": "yesterday"})")).lastConnected);
}

TEST(Contact, WrongTypesFailTheRead)
{
    for (const char* text : {R"({"tags": "a"})", R"({"trusted": "yes"})", R"({"platform": 3})",
                             R"({"pv_id": 123456782})", R"({"last_connected": 5})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Contact::fromJson(parseJsonObject(text)), FormatError);
    }
}

TEST(Contact, Initials)
{
    struct Case {
        const char* name;
        const char* initials;
    };
    // Spaces, commas, tabs and newlines all separate words; initials take the first letters of the
    // first two words, upper-cased including accented letters, and no words gives "?".
    for (const Case& c : std::initializer_list<Case>{
             {"  ana ,  marie  ", "AM"},
             {"", "?"},
             {" ,\t, ", "?"},
             {"éclair", "É"},
             {"x", "X"},
             {"jean luc picard", "JL"},
             {"ana,marie", "AM"},
             {"Zoë\n\tÉlodie", "ZÉ"},
             {"ørjan", "Ø"},
             {"\xff bob",
              "\xff"
              "B"},  // a stray byte is kept as it is
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Contact{.name = c.name}.initials(), c.initials);
    }
}

TEST(Contact, CopyWithTakesOnlyItsFourFields)
{
    const Contact c{.id = "", .pvId = "123456782", .name = "Ana", .tags = {"t"}, .trusted = true, .platform = "linux"};
    const DateTime seen = DateTime::now();
    // Only id, online, lastSeen and lastConnected are given; the other fields come from c.
    const Contact d = c.copyWith({.id = "c-9", .online = true, .lastSeen = seen, .lastConnected = seen});
    Contact expected = c;
    expected.id = "c-9";
    expected.online = true;
    expected.lastSeen = seen;
    expected.lastConnected = seen;
    EXPECT_EQ(d, expected);
    EXPECT_EQ(d.copyWith({}), d);  // nothing given keeps everything, dates included
}

}  // namespace
}  // namespace pv
