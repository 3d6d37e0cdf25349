/*
 * Turns times, durations and byte counts into display strings. The date helpers convert each
 * DateTime to local fields before building a QDate or QTime, so every comparison is on local
 * calendar days. The French or English wording is chosen from the L10n object on each call.
 */
#include "app/ui/widgets/pv_formatters.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>

#include "app/l10n/l10n.h"

namespace pv {
namespace {

QDate localDate(const DateTime& t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

QString hourMinute(const DateTime& t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QTime(f.hour, f.minute).toString(QStringLiteral("HH:mm"));
}

QString mediumDate(const L10n& l10n, const DateTime& t)
{
    // Month names come from the localisation's locale; only the order of day, month and year is
    // chosen here.
    const QString pattern = l10n.isFrench() ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy");
    return l10n.locale().toString(localDate(t), pattern);
}

// Fixed decimals with halves rounded away from zero and "." as the separator.
QString fixed(double value, int decimals)
{
    // Example: 1.25 with 1 decimal scales to 12.5, std::round takes it away from zero to 13, and
    // dividing back gives "1.3".
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

}  // namespace

QString relativeDate(const L10n& l10n, const std::optional<DateTime>& time, const DateTime& now)
{
    const bool fr = l10n.isFrench();
    if (!time) return fr ? QStringLiteral("jamais") : QStringLiteral("never");
    using namespace std::chrono;
    // A time in the future gives a negative difference, which is under one minute and so reads as
    // "just now".
    const auto diff = now - *time;
    if (diff < minutes(1)) return fr ? QStringLiteral("à l'instant") : QStringLiteral("just now");
    if (diff < hours(1)) {
        // The cast truncates: 59 min 59 s reads "59 min".
        const auto m = QString::number(duration_cast<minutes>(diff).count());
        return fr ? QStringLiteral("il y a %1 min").arg(m) : QStringLiteral("%1 min ago").arg(m);
    }
    const QDate today = localDate(now);
    const QDate day = localDate(*time);
    if (day == today) return (fr ? QStringLiteral("aujourd'hui ") : QStringLiteral("today ")) + hourMinute(*time);
    // The calendar day before today (not "midnight minus 24 hours", which misses on a day with a
    // daylight-saving change).
    if (day == today.addDays(-1)) return (fr ? QStringLiteral("hier ") : QStringLiteral("yesterday ")) + hourMinute(*time);
    if (diff < hours(24 * 7)) {
        // Whole 24-hour periods. One period only happens for a time two calendar days back within
        // 48 hours; it reads as the calendar sees it, "2 days ago", rather than "1 days ago".
        qint64 periods = duration_cast<hours>(diff).count() / 24;
        // Example: now at 00:30 and a time at 23:00 two days earlier are 25.5 hours apart, one
        // whole period; daysTo counts 2 calendar days instead.
        if (periods < 2) periods = day.daysTo(today);
        const auto days = QString::number(periods);
        return fr ? QStringLiteral("il y a %1 jours").arg(days) : QStringLiteral("%1 days ago").arg(days);
    }
    // Seven days or more fall back to the medium date.
    return mediumDate(l10n, *time);
}

QString durationLabel(std::chrono::milliseconds duration)
{
    // Integer division drops the milliseconds, and a negative duration clamps to 0, which reads
    // "00:00".
    const std::int64_t total = std::max<std::int64_t>(0, duration.count() / 1000);
    const std::int64_t h = total / 3600, m = (total / 60) % 60, s = total % 60;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Example: 3 900 000 ms is 3900 s, so h is 1 and m is 5, giving "1h 05"; from one hour on the
    // seconds are not shown.
    if (h >= 1) return QString::number(h) + QStringLiteral("h ") + two(m);
    return two(m) + QLatin1Char(':') + two(s);
}

QString longDate(const L10n& l10n, const std::optional<DateTime>& time)
{
    if (!time) return {};
    const QString pattern = l10n.isFrench() ? QStringLiteral("d MMMM yyyy") : QStringLiteral("MMMM d, yyyy");
    return l10n.locale().toString(localDate(*time), pattern);
}

QString shortDateTime(const L10n& l10n, const DateTime& time) { return mediumDate(l10n, time) + QLatin1Char(' ') + hourMinute(time); }

QString bytesLabel(std::int64_t count)
{
    // Example: 5 000 000 bytes is at least kMo and under kGo, so it is divided by 1 048 576 to
    // 4.77 and shows "4.8 Mo". The Go test comes before the Mo return, so the last line handles
    // only the megabyte range.
    constexpr std::int64_t kKo = 1024, kMo = 1024 * 1024, kGo = 1024LL * 1024 * 1024;
    if (count < kKo) return QString::number(count) + QStringLiteral(" o");
    if (count < kMo) return fixed(double(count) / kKo, 0) + QStringLiteral(" Ko");
    if (count >= kGo) return fixed(double(count) / kGo, 2) + QStringLiteral(" Go");
    return fixed(double(count) / kMo, 1) + QStringLiteral(" Mo");
}

}  // namespace pv
