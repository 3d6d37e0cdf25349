/*
 * Checks DateTime: ISO 8601 output with milliseconds always, microseconds only when nonzero and Z
 * only on UTC values; conversion between local and UTC under a pinned zone; and tryParse, which
 * accepts the usual extended and basic forms, offsets and 24:00, and rejects malformed text,
 * impossible fields and years outside 1 to 9999, including years pushed out by an offset.
 * ScopedTimeZone fixes the zone so the expected local times hold on any machine.
 */
#include "app/util/date_time.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using Fields = DateTime::Fields;

TEST(DateTime, WritesMillisecondsAlwaysMicrosecondsOnlyWhenSetAndZOnlyForUtc)
{
    // Paris is UTC+1 in December and UTC+2 in July, which the two local expectations below rely
    // on.
    test::ScopedTimeZone tz("Europe/Paris");
    EXPECT_EQ(DateTime::utc({2026, 12, 15, 3, 4, 5}).toIso8601(), "2026-12-15T03:04:05.000Z");
    // The last two fields are milliseconds and microseconds: 7 and 0 print .007, while 7 and 9
    // print .007009.
    EXPECT_EQ(DateTime::utc({2026, 12, 15, 3, 4, 5, 7, 0}).toIso8601(), "2026-12-15T03:04:05.007Z");
    EXPECT_EQ(DateTime::utc({2026, 12, 15, 3, 4, 5, 7, 9}).toIso8601(), "2026-12-15T03:04:05.007009Z");
    EXPECT_EQ(DateTime::utc({2026, 12, 15, 3, 4, 5}).toLocal().toIso8601(), "2026-12-15T04:04:05.000");
    // 22:30 UTC plus two hours of summer time rolls past midnight into 2 July.
    EXPECT_EQ(DateTime::utc({2026, 7, 1, 22, 30, 0}).toLocal().toIso8601(), "2026-07-02T00:30:00.000");
}

TEST(DateTime, LocalFieldsRoundTripThroughTheZone)
{
    test::ScopedTimeZone tz("Europe/Paris");
    // Noon local at +2 is 10:00 UTC; the 1 ms and 2 µs carry through as .001002.
    const DateTime local = DateTime::local({2026, 3, 29, 12, 0, 0, 1, 2});
    EXPECT_FALSE(local.isUtc());
    EXPECT_EQ(local.toUtc().toIso8601(), "2026-03-29T10:00:00.001002Z");  // summer time already
    EXPECT_EQ(local.fields().hour, 12);
    // isAtSameMomentAs compares instants only, while == also compares whether the value is UTC or
    // local.
    EXPECT_TRUE(local.toUtc().isAtSameMomentAs(local));
    EXPECT_NE(local.toUtc(), local);  // same instant, other zone kind
}

TEST(DateTime, ParsesTheCommonIso8601Forms)
{
    test::ScopedTimeZone tz("Europe/Paris");
    // Every UTC case below must equal this one value, so each form is checked against the same
    // instant.
    const DateTime expectUtc = DateTime::utc({2026, 12, 15, 13, 27, 5, 123, 456});
    struct Case {
        const char* text;
        DateTime expected;
    };
    // The forms cover lower-case t and z, a comma decimal, extra fraction digits, +01:00 and -0500
    // offsets (14:27 and 08:27 on the clock), the basic form without separators and a space before
    // Z. Text without a zone reads as local time, 24:00 is midnight starting the next day, and a
    // sign with six digits is an expanded year.
    const Case cases[] = {
        {"2026-12-15T13:27:05.123456Z", expectUtc},
        {"2026-12-15t13:27:05,123456z", expectUtc},
        {"2026-12-15T13:27:05.123456789Z", expectUtc},  // beyond microseconds is dropped
        {"2026-12-15T14:27:05.123456+01:00", expectUtc},
        {"2026-12-15T08:27:05.123456-0500", expectUtc},
        {"20261215T132705.123456Z", expectUtc},
        {"2026-12-15 13:27:05.123456 Z", expectUtc},
        {"2026-12-15T13Z", DateTime::utc({2026, 12, 15, 13})},
        {"2026-12-15T13:27+00", DateTime::utc({2026, 12, 15, 13, 27})},
        {"2026-12-15", DateTime::local({2026, 12, 15})},
        {"2026-12-15T13:27:05", DateTime::local({2026, 12, 15, 13, 27, 5})},
        {"2026-12-15T24:00:00Z", DateTime::utc({2026, 12, 16})},
        {"+002026-01-02T00:00:00Z", DateTime::utc({2026, 1, 2})},
    };
    for (const auto& c : cases) {
        const auto parsed = DateTime::tryParse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // Equality also checks UTC versus local, so zone-less text that came back as UTC would
        // fail here.
        EXPECT_EQ(*parsed, c.expected) << c.text << " → " << parsed->toIso8601();
    }
}

TEST(DateTime, RejectsTextThatIsNotADate)
{
    // Fields are checked against the calendar (30 February fails), a fraction needs digits, a
    // 25-hour offset fails, and nothing may follow the zone.
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-02-30", "2026-12-15T25:00", "2026-12-15T12:60",
                            "2026-12-15T12:00:00X", "2026-12-15T", "26-12-15", "2026/12/15", "2026-12-15T12:00:00.Z",
                            "2026-12-15T12:00:00+25:00", "2026-12-15T12:00:00Z trailing"})
        EXPECT_FALSE(DateTime::tryParse(bad)) << bad;
}

TEST(DateTime, ReadsOnlyYearsOneToNineThousandNineHundredNinetyNine)
{
    test::ScopedTimeZone tz("Europe/Paris");
    // These two instants are the ends of the accepted range.
    EXPECT_EQ(DateTime::tryParse("0001-01-01T00:00:00Z"), DateTime::utc({1, 1, 1}));
    EXPECT_EQ(DateTime::tryParse("9999-12-31T23:59:59.999999Z"), DateTime::utc({9999, 12, 31, 23, 59, 59, 999, 999}));
    // In Paris, local 23:59:59 on the last day is 22:59:59 UTC, still inside the range.
    EXPECT_EQ(DateTime::tryParse("9999-12-31T23:59:59")->fields().year, 9999);
    // Far-out years used to overflow the microsecond count (and the local conversion).
    for (const char* bad :
         {"+999999-12-31T23:59:59", "-999999-01-01", "+012026-01-02T00:00:00Z", "0000-12-31", "-000001-06-01T00:00:00Z",
          "+010000-01-01",
          // inside the range as written, outside once the zone or 24:00 is applied
          "9999-12-31T23:30:00-01:00", "0001-01-01T00:30:00+01:00", "9999-12-31T24:00:00Z", "9999-12-31T24:00"})
        EXPECT_FALSE(DateTime::tryParse(bad)) << bad;
}

TEST(DateTime, WrittenTextReadsBackToTheSameInstant)
{
    test::ScopedTimeZone tz("America/New_York");
    const DateTime now = DateTime::now();
    // Local output carries no offset and zone-less input parses as local, so the local text reads
    // back as an equal local value.
    EXPECT_EQ(DateTime::tryParse(now.toIso8601()), now);
    EXPECT_EQ(DateTime::tryParse(now.toUtc().toIso8601()), now.toUtc());
    // One microsecond before the epoch must borrow from the seconds: -1 µs prints as
    // 23:59:59.999999 on 31 December 1969, not as a negative fraction.
    const DateTime beforeEpoch = DateTime::fromMicrosecondsSinceEpoch(-1, true);
    EXPECT_EQ(beforeEpoch.toIso8601(), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(DateTime::tryParse(beforeEpoch.toIso8601()), beforeEpoch);
}

}  // namespace
}  // namespace pv
