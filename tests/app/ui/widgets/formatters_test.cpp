/*
 * Checks the text formatters for relative and absolute dates, durations and byte counts, in
 * English and French. Dates are built in a fixed time zone through ScopedTimeZone, so local-time
 * results do not depend on the machine running the tests.
 */
#include <gtest/gtest.h>

#include "app/l10n/l10n.h"
#include "app/ui/widgets/pv_formatters.h"
#include "tests/support/scoped_time_zone.h"

namespace pv {
namespace {

using namespace std::chrono_literals;

// Builds a local time in whichever zone the test has set, with seconds defaulting to zero.
DateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return DateTime::local({y, mo, d, h, mi, s}); }

struct RelativeCase {
    const char* what;
    DateTime now;
    std::optional<DateTime> time;
    const char* en;
    const char* fr;
};

// Traced rules: no time gives never, and the future or under a minute gives just now. Then comes
// minutes up to 59, then today or yesterday with the time by calendar day, then days up to 6. From
// 168 h on, the full date is shown.
TEST(RelativeDate, TableAroundMidnightTheFutureAndTheWeek)
{
    test::ScopedTimeZone zone("Europe/Paris");
    const DateTime now = at(2026, 12, 16, 9, 30);
    const DateTime justAfterMidnight = at(2026, 12, 16, 0, 30);
    // At 00:30, 23:50 the day before is still 40 min ago, because minutes win below an hour. 23:10
    // is more than an hour back, so it becomes yesterday. 23:00 two days back is only 26 h earlier
    // but gives 2 days ago, because days are counted by calendar.
    const RelativeCase cases[] = {
        {"none", now, std::nullopt, "never", "jamais"},
        {"30 s in the future", now, now + 30s, "just now", "à l'instant"},
        {"a day in the future", now, now + 24h, "just now", "à l'instant"},
        {"59 s", now, now - 59s, "just now", "à l'instant"},
        {"1 min", now, now - 60s, "1 min ago", "il y a 1 min"},
        {"59 min 59 s", now, now - 59min - 59s, "59 min ago", "il y a 59 min"},
        {"same day", now, at(2026, 12, 16, 7, 40), "today 07:40", "aujourd'hui 07:40"},
        {"40 min over midnight", justAfterMidnight, at(2026, 12, 15, 23, 50), "40 min ago", "il y a 40 min"},
        {"yesterday just before midnight", justAfterMidnight, at(2026, 12, 15, 23, 10), "yesterday 23:10", "hier 23:10"},
        {"yesterday at midnight", now, at(2026, 12, 15, 0, 0), "yesterday 00:00", "hier 00:00"},
        {"two calendar days back, 26 h ago", at(2026, 12, 16, 1, 0), at(2026, 12, 14, 23, 0), "2 days ago", "il y a 2 jours"},
        {"three days", now, now - 72h, "3 days ago", "il y a 3 jours"},
        {"just under a week", now, now - 167h, "6 days ago", "il y a 6 jours"},
        {"a week", now, now - 168h, "Dec 9, 2026", "9 déc. 2026"},
        // 29 March 2026 has 23 hours in Paris: "midnight minus 24 h" is not a midnight that day.
        {"yesterday across the spring change", at(2026, 3, 30, 10, 0), at(2026, 3, 29, 9, 0), "yesterday 09:00", "hier 09:00"},
    };
    const L10n& en = resolveL10n("en");
    const L10n& fr = resolveL10n("fr");
    for (const RelativeCase& c : cases) {
        EXPECT_EQ(relativeDate(en, c.time, c.now), QString::fromUtf8(c.en)) << c.what;
        EXPECT_EQ(relativeDate(fr, c.time, c.now), QString::fromUtf8(c.fr)) << c.what;
    }
}

TEST(DateTexts, LongAndShortFormsFollowTheLanguage)
{
    // New York in December is five hours behind UTC, so 12:40 UTC shows as 07:40.
    test::ScopedTimeZone zone("America/New_York");
    const DateTime t = at(2026, 12, 14, 7, 40);
    EXPECT_EQ(longDate(resolveL10n("en"), t), "December 14, 2026");
    EXPECT_EQ(longDate(resolveL10n("fr"), t), QString::fromUtf8("14 décembre 2026"));
    // No date gives an empty text.
    EXPECT_EQ(longDate(resolveL10n("en"), std::nullopt), "");
    EXPECT_EQ(shortDateTime(resolveL10n("en"), t), "Dec 14, 2026 07:40");
    EXPECT_EQ(shortDateTime(resolveL10n("fr"), t), QString::fromUtf8("14 déc. 2026 07:40"));
    // A UTC value is shown in local time.
    EXPECT_EQ(shortDateTime(resolveL10n("en"), DateTime::utc({2026, 12, 14, 12, 40, 0})), "Dec 14, 2026 07:40");
}

// Below an hour the format is mm:ss with seconds truncated, so 7999 ms gives 00:07. From 3600 s it
// shows hours and two-digit minutes, so 3900 s gives 1h 05. Negative durations show 00:00.
TEST(DurationLabel, MinutesAndSecondsBelowAnHourThenHoursAndMinutes)
{
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {0s, "00:00"},     {7s, "00:07"},      {7999ms, "00:07"},    {3599s, "59:59"},
        {3600s, "1h 00"},  {3900s, "1h 05"},   {45000s, "12h 30"},   {-5s, "00:00"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(durationLabel(d), text) << d.count();
}

// Units step by 1024. Bytes are whole, Ko rounded to whole, Mo shown with one decimal and Go with
// two. 1536 rounds to 2 Ko, and 1 048 575 shows as 1024 Ko because the unit is chosen from the raw
// count. 5 000 000 is 4.77 Mo, shown as 4.8.
TEST(BytesLabel, UnitBoundaries)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 o"},
        {512, "512 o"},
        {1023, "1023 o"},
        {1024, "1 Ko"},
        {1536, "2 Ko"},
        {1'048'575, "1024 Ko"},
        {1'048'576, "1.0 Mo"},
        {5'000'000, "4.8 Mo"},
        {1'073'741'823, "1024.0 Mo"},
        {1'073'741'824, "1.00 Go"},
        {5'368'709'120, "5.00 Go"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(bytesLabel(count), text) << count;
}

}  // namespace
}  // namespace pv
