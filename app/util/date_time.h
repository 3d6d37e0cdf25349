#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// An instant with microsecond precision that remembers whether it is shown in UTC or in the
// local time zone (records keep local times in memory and write UTC only where the format says so).
class DateTime {
public:
    struct Fields {
        int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0, microsecond = 0;
    };

    DateTime() = default;  // the epoch, in UTC

    static DateTime now();  // local
    static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool utc = false);
    static DateTime utc(const Fields& f);
    // The fields are read as a wall-clock time of the local zone; the epoch when the system cannot
    // convert them (tryLocal says so).
    static DateTime local(const Fields& f);
    static std::optional<DateTime> tryLocal(const Fields& f);

    // Lenient ISO-8601 reading: calendar dates with or without dashes, 'T' or ' ' before the time,
    // hh[:mm[:ss[.fraction]]] (',' also marks the fraction), and Z or ±hh[[:]mm]. With a zone the
    // result is UTC; without one it is a local time. No value when the text does not parse, when the
    // year (as written, or once the zone is applied) is outside minYear–maxYear, or when the local
    // time cannot be converted.
    static std::optional<DateTime> tryParse(std::string_view text);
    static constexpr int minYear = 1;
    static constexpr int maxYear = 9999;

    std::int64_t microsecondsSinceEpoch() const { return us_; }
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(us_, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(us_, false); }

    // Calendar fields in this value's own zone.
    Fields fields() const;

    // yyyy-MM-ddTHH:mm:ss.mmm, three more digits only when the microseconds are not zero, and
    // "Z" only for UTC values.
    std::string toIso8601() const;

    DateTime operator+(std::chrono::microseconds d) const { return fromMicrosecondsSinceEpoch(us_ + d.count(), utc_); }
    DateTime operator-(std::chrono::microseconds d) const { return fromMicrosecondsSinceEpoch(us_ - d.count(), utc_); }
    std::chrono::microseconds operator-(const DateTime& o) const { return std::chrono::microseconds(us_ - o.us_); }

    bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }
    // Same instant and same zone kind.
    bool operator==(const DateTime& o) const = default;
    // Ordered by instant only.
    std::strong_ordering operator<=>(const DateTime& o) const { return us_ <=> o.us_; }

private:
    DateTime(std::int64_t us, bool utc) : us_(us), utc_(utc) {}
    std::int64_t us_ = 0;
    bool utc_ = true;
};

}  // namespace pv
