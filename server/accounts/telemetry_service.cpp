/*
 * Validates anonymous counter reports and adds them to the store. accept rate-limits by address
 * under the mutex, then checks the platform, the length of app_version and the counters object. It
 * passes the positive counts, with the current day, to the store. renderTotals writes the store's
 * totals in Prometheus text format, and sweep prunes the limiter. The mutex guards only the
 * limiter.
 */
#include "server/accounts/telemetry_service.h"

#include "app/util/date_time.h"
#include "app/util/json_reader.h"
#include "server/accounts/api_error.h"

#include <algorithm>
#include <array>
#include <map>

namespace pv::server {
namespace {

constexpr std::array<std::string_view, 5> kPlatforms{"windows", "linux", "macos", "android", "ios"};
constexpr std::size_t kMaxCounters = 32;
constexpr std::size_t kMaxEventsPerDay = 64;
// Each single count may be at most one million.
constexpr std::int64_t kMaxCount = 1'000'000;

bool isEventName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

void TelemetryService::accept(const Json& body, const std::string& address)
{
    {
        std::lock_guard lock(mutex_);
        // The lock covers only the limiter; its scope ends before the body is parsed.
        if (const auto wait = limiter_.attempt(address, clock_.steadyMs()))
            throw ApiError(429, "rate_limited", "Too many reports from this address.", *wait);
    }
    const JsonReader r(body);
    const std::string platform = r.string("platform");
    if (std::find(kPlatforms.begin(), kPlatforms.end(), platform) == kPlatforms.end())
        throw ApiError(400, "invalid_platform", "\"platform\": unknown platform");
    // app_version is read only to check its length; it is not passed on.
    if (r.string("app_version").size() > 32) throw ApiError(400, "bad_request", "\"app_version\": too long");
    const auto counters = r.object("counters");
    if (!counters) throw ApiError(400, "bad_request", "\"counters\" is required");
    const Json& object = counters->json();
    if (object.size() > kMaxCounters) throw ApiError(400, "invalid_counter", "\"counters\": too many counters");
    std::map<std::string, std::int64_t> counts;
    for (const auto& [name, value] : object.items()) {
        if (!isEventName(name)) throw ApiError(400, "invalid_counter", "\"counters\": bad counter name");
        const bool whole = value.is_number_integer() || value.is_number_unsigned();
        // Only JSON integers pass. A fractional number, a string or a negative value is refused.
        if (!whole || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kMaxCount)
            throw ApiError(400, "invalid_counter", "\"counters\": \"" + name + "\" must be a whole count");
        // Zero counts are dropped, so a report of zeros alone stores nothing.
        if (value.get<std::int64_t>() > 0) counts[name] = value.get<std::int64_t>();
    }
    if (counts.empty()) return;
    // Milliseconds become microseconds, and the first 10 characters of the ISO 8601 text are the
    // date, as in "2024-01-31".
    const std::string day =
        DateTime::fromMicrosecondsSinceEpoch(clock_.wallMs() * 1000, true).toIso8601().substr(0, 10);
    store_.add(day, platform, counts, kMaxEventsPerDay);
}

std::string TelemetryService::renderTotals()
{
    std::string out =
        "# HELP peraview_telemetry_events_total Events reported by the applications, by platform.\n"
        "# TYPE peraview_telemetry_events_total counter\n";
    // Platforms come from the fixed list and event names pass isEventName, so accepted values hold
    // no quotes or backslashes that would need escaping in labels.
    for (const auto& t : store_.totals())
        out += "peraview_telemetry_events_total{platform=\"" + t.platform + "\",event=\"" + t.event + "\"} " +
               std::to_string(t.total) + "\n";
    return out;
}

void TelemetryService::sweep()
{
    std::lock_guard lock(mutex_);
    limiter_.prune(clock_.steadyMs());
}

}  // namespace pv::server
