/*
 * Stores an instant as signed microseconds since the Unix epoch, plus a flag for UTC or local
 * display. UTC values go to calendar fields and back through std::chrono's civil calendar, and
 * local ones through mktime and localtime_r, so the local path follows the system's zone rules.
 * toIso8601 formats whatever fields() yields. tryParse scans with the fixed-width digits helper
 * and checks every field. It then builds a UTC instant with the offset applied, or a local one
 * through tryLocal, and rejects any result whose own year falls outside minYear–maxYear.
 */
#include "app/util/date_time.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace pv {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

// Rounds toward negative infinity, where C++ division rounds toward zero: floorDiv(-1, 1000000) is
// -1, not 0, so instants before the epoch split into a lower second and a non-negative remainder.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t daysFromCivil(int y, int m, int d)
{
    using namespace std::chrono;
    // Counts days since the epoch: the epoch's own date gives 0, and each later day adds 1.
    return sys_days(year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}).time_since_epoch().count();
}

bool validDate(int y, int m, int d)
{
    using namespace std::chrono;
    return year_month_day(year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}).ok();
}

// Plain arithmetic with no checks: day count 1, second 1 and millisecond 2 give 86401002000
// microseconds, and hour 24 simply lands on the next day's midnight.
std::int64_t utcMicros(const DateTime::Fields& f)
{
    const std::int64_t days = daysFromCivil(f.year, f.month, f.day);
    const std::int64_t secs = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
    return secs * kUsPerSecond + f.millisecond * 1000 + f.microsecond;
}

// Scans a fixed number of decimal digits.
bool digits(std::string_view s, std::size_t& pos, std::size_t count, int& out)
{
    // Needs exactly count characters; on any failure neither pos nor out changes.
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        // The cast to unsigned char is needed because isdigit is undefined for negative char
        // values.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

}  // namespace

DateTime DateTime::now()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return DateTime(us.count(), false);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t us, bool utc) { return DateTime(us, utc); }

DateTime DateTime::utc(const Fields& f) { return DateTime(utcMicros(f), true); }

DateTime DateTime::local(const Fields& f)
{
    // Falls back to the epoch, marked local, when mktime rejects the fields.
    return tryLocal(f).value_or(DateTime(0, false));
}

std::optional<DateTime> DateTime::tryLocal(const Fields& f)
{
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // -1 asks mktime to work out whether daylight saving applies at that wall-clock time.
    tm.tm_isdst = -1;
    // -1 is also a valid instant: mktime sets tm_wday only when it succeeds.
    tm.tm_wday = -1;
    const std::time_t secs = std::mktime(&tm);
    if (secs == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return std::nullopt;
    // mktime works in whole seconds, so the sub-second fields are added afterwards.
    return DateTime(static_cast<std::int64_t>(secs) * kUsPerSecond + f.millisecond * 1000 + f.microsecond, false);
}

DateTime::Fields DateTime::fields() const
{
    // us_ = -1 gives secs -1 and sub 999999, so millisecond 999 and microsecond 999 of the second
    // before the epoch.
    const std::int64_t secs = floorDiv(us_, kUsPerSecond);
    const std::int64_t sub = us_ - secs * kUsPerSecond;
    Fields f;
    f.millisecond = static_cast<int>(sub / 1000);
    f.microsecond = static_cast<int>(sub % 1000);
    if (utc_) {
        using namespace std::chrono;
        // The same floor split for days: secs -1 falls on day -1 with rest 86399, which is
        // 23:59:59.
        const std::int64_t days = floorDiv(secs, 86400);
        const std::int64_t rest = secs - days * 86400;
        const year_month_day ymd{sys_days{std::chrono::days{days}}};
        f.year = static_cast<int>(ymd.year());
        f.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        // rest 3725 gives hour 1, minute 2 and second 5.
        f.hour = static_cast<int>(rest / 3600);
        f.minute = static_cast<int>(rest / 60 % 60);
        f.second = static_cast<int>(rest % 60);
    } else {
        const std::time_t t = static_cast<std::time_t>(secs);
        std::tm tm{};
        // localtime_r is the POSIX reentrant form, so concurrent callers do not share localtime's
        // static result.
        localtime_r(&t, &tm);
        f.year = tm.tm_year + 1900;
        f.month = tm.tm_mon + 1;
        f.day = tm.tm_mday;
        f.hour = tm.tm_hour;
        f.minute = tm.tm_min;
        f.second = tm.tm_sec;
    }
    return f;
}

std::string DateTime::toIso8601() const
{
    const Fields f = fields();
    char year[16];
    // Years outside 0–9999 take a sign and six digits: 12345 prints as "+012345" and -5 as
    // "-000005".
    if (f.year >= 0 && f.year <= 9999) std::snprintf(year, sizeof year, "%04d", f.year);
    else std::snprintf(year, sizeof year, "%c%06d", f.year < 0 ? '-' : '+', f.year < 0 ? -f.year : f.year);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d", year, f.month, f.day, f.hour,
                          f.minute, f.second, f.millisecond);
    std::string out(buf, static_cast<std::size_t>(n));
    // Milliseconds always get three digits; the microsecond remainder extends them to six, so 345
    // and 678 give ".345678".
    if (f.microsecond != 0) {
        n = std::snprintf(buf, sizeof buf, "%03d", f.microsecond);
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (utc_) out.push_back('Z');
    return out;
}

std::optional<DateTime> DateTime::tryParse(std::string_view s)
{
    std::size_t pos = 0;
    Fields f;

    int sign = 1;
    const bool hadSign = pos < s.size() && (s[pos] == '+' || s[pos] == '-');
    if (hadSign) {
        sign = s[pos] == '-' ? -1 : 1;
        ++pos;
    }
    // Year: four digits, or six after a sign.
    std::size_t yearDigits = 0;
    while (pos + yearDigits < s.size() && std::isdigit(static_cast<unsigned char>(s[pos + yearDigits])))
        ++yearDigits;
    // Counting the leading digits tells the forms apart. Eight digits (yyyyMMdd), or ten after a
    // sign, are the basic form without dashes. Four digits, or six after a sign, stop at the first
    // dash of the extended form.
    const bool basic = yearDigits == 8 || (yearDigits == 10 && hadSign);
    const std::size_t yLen = basic ? yearDigits - 4 : yearDigits;
    if (yLen != 4 && !(yLen == 6 && hadSign)) return std::nullopt;
    if (!digits(s, pos, yLen, f.year)) return std::nullopt;
    f.year *= sign;
    // Year 0 and below are rejected even though a '-' sign can write them.
    if (f.year < minYear || f.year > maxYear) return std::nullopt;
    if (!basic && (pos >= s.size() || s[pos] != '-')) return std::nullopt;
    if (!basic) ++pos;
    if (!digits(s, pos, 2, f.month)) return std::nullopt;
    if (!basic) {
        if (pos >= s.size() || s[pos] != '-') return std::nullopt;
        ++pos;
    }
    if (!digits(s, pos, 2, f.day)) return std::nullopt;
    // validDate rejects day 30 of month 2 and month 13 alike, before any conversion.
    if (!validDate(f.year, f.month, f.day)) return std::nullopt;

    bool hasZone = false;
    int offsetMinutes = 0;
    // A bare date stops here and becomes local midnight.
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
        ++pos;
        if (!digits(s, pos, 2, f.hour)) return std::nullopt;
        auto sep = [&](char c) {
            if (pos < s.size() && s[pos] == c) {
                ++pos;
                return true;
            }
            return false;
        };
        auto nextIsDigit = [&] { return pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); };
        // The first separator fixes the style. After "hh:" the seconds need a colon too; after
        // "hhmm" they must follow with none. "hh:mmss" leaves digits behind and then fails the
        // zone check.
        const bool colon = sep(':');
        if (colon || nextIsDigit()) {
            if (!digits(s, pos, 2, f.minute)) return std::nullopt;
            const bool colon2 = colon ? sep(':') : false;
            if (colon2 || (!colon && nextIsDigit())) {
                if (!digits(s, pos, 2, f.second)) return std::nullopt;
                if (sep('.') || sep(',')) {
                    if (!nextIsDigit()) return std::nullopt;
                    // The first fraction digit is worth 100000 microseconds. From the seventh
                    // digit on the scale is 0, so extra digits are consumed and ignored:
                    // ".1234567" gives 123456 and ".5" gives 500000.
                    int scale = 100000;
                    int us = 0;
                    while (nextIsDigit()) {
                        us += (s[pos] - '0') * scale;
                        scale /= 10;
                        ++pos;
                    }
                    f.millisecond = us / 1000;
                    f.microsecond = us % 1000;
                }
            }
        }
        // Second 60 is rejected, and hour 24 is allowed only as exactly 24:00:00.
        if (f.hour > 24 || f.minute > 59 || f.second > 59) return std::nullopt;
        if (f.hour == 24 && (f.minute || f.second || f.millisecond || f.microsecond)) return std::nullopt;
        // One space may separate the time from the zone.
        if (pos < s.size() && s[pos] == ' ') ++pos;
        if (pos < s.size()) {
            hasZone = true;
            if (s[pos] == 'Z' || s[pos] == 'z') {
                ++pos;
            } else if (s[pos] == '+' || s[pos] == '-') {
                const int zs = s[pos] == '-' ? -1 : 1;
                ++pos;
                int zh = 0, zm = 0;
                if (!digits(s, pos, 2, zh)) return std::nullopt;
                sep(':');
                // The offset's minutes are read only when text remains, so "+05", "+0530" and
                // "+05:30" all parse.
                if (pos < s.size() && !digits(s, pos, 2, zm)) return std::nullopt;
                if (zh > 23 || zm > 59) return std::nullopt;
                // The sign applies to the whole offset: "-03:30" is -210 minutes.
                offsetMinutes = zs * (zh * 60 + zm);
            } else {
                return std::nullopt;
            }
        }
        if (pos != s.size()) return std::nullopt;
    }

    std::optional<DateTime> result;
    if (hasZone) {
        // Subtracting the offset turns wall time into UTC, so 10:00 at +02:00 becomes 08:00Z. Hour
        // 24 needs no special case here because utcMicros rolls it into the next day.
        result = DateTime(utcMicros(f) - static_cast<std::int64_t>(offsetMinutes) * 60 * kUsPerSecond, true);
    } else if (f.hour == 24) {
        // 24:00 is the end of the day: the next day's midnight.
        f.hour = 0;
        result = tryLocal(f);
        // Local midnight is converted first and then moved on by 24 real hours.
        if (result) *result = *result + std::chrono::hours(24);
    } else {
        result = tryLocal(f);
    }
    // A zone offset or 24:00 can carry a date over the edge of the readable years; what would not
    // read back is not read either.
    if (!result) return std::nullopt;
    // The year is read in the result's own zone, UTC or local.
    const int year = result->fields().year;
    if (year < minYear || year > maxYear) return std::nullopt;
    return result;
}

}  // namespace pv
