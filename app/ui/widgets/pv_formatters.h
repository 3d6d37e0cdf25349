#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/util/date_time.h"

namespace pv {

class L10n;

// The texts the screens show for dates, durations and sizes. The date functions take `now` from
// the application's clock, work on local calendar days, and pick French when the localisation's
// locale name begins with "fr", English otherwise.

// "never", "just now" (under a minute, also in the future), "5 min ago", "today 07:40",
// "yesterday 22:15", "3 days ago" (under 7 days), else the medium date ("Dec 14, 2026").
// Yesterday is the calendar day before today. The day count is in whole 24-hour periods, except that
// a time two calendar days back but less than 48 hours ago reads "2 days ago" (not "1 days ago").
QString relativeDate(const L10n& l10n, const std::optional<DateTime>& time, const DateTime& now);

// "1h 05" from one hour on, else "mm:ss" ("00:07", "59:59"). A negative duration counts as zero.
QString durationLabel(std::chrono::milliseconds duration);

// The long date ("December 14, 2026", "14 décembre 2026"); "" for none.
QString longDate(const L10n& l10n, const std::optional<DateTime>& time);

// The medium date and the 24-hour time ("Dec 14, 2026 07:40", "14 déc. 2026 07:40").
QString shortDateTime(const L10n& l10n, const DateTime& time);

// "512 o", "2 Ko", "4.8 Mo", "1.00 Go": French unit symbols in every language, "." as the decimal
// separator, halves rounded up.
QString bytesLabel(std::int64_t count);

}  // namespace pv
