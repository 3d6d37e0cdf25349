/*
 * Counts named events in memory while enabled. On flush it hands them to the upload as one JSON
 * payload, together with the app version and platform, after clearing them.
 */
#include "app/services/telemetry/telemetry.h"

#include "app/services/telemetry/telemetry_upload.h"

namespace pv {

Telemetry::Telemetry(TelemetryUpload& upload, std::string appVersion, std::string platform)
    : upload_(upload), appVersion_(std::move(appVersion)), platform_(std::move(platform))
{
}

void Telemetry::count(const std::string& event)
{
    if (!enabled_) return;
    // A linear search over the pairs keeps the first-count order that payload() walks.
    for (auto& [name, value] : counters_) {
        if (name == event) {
            ++value;
            return;
        }
    }
    counters_.emplace_back(event, 1);
}

Json Telemetry::payload() const
{
    Json counters = Json::object();
    for (const auto& [name, value] : counters_) counters[name] = value;
    Json out = Json::object();
    out["app_version"] = appVersion_;
    out["platform"] = platform_;
    out["counters"] = std::move(counters);
    return out;
}

QCoro::Task<> Telemetry::flush()
{
    if (!enabled_ || counters_.empty()) co_return;
    Json body = payload();
    // Cleared before the await, so counts made while the upload is in flight start a new batch
    // instead of being wiped afterwards.
    counters_.clear();
    try {
        co_await upload_.post(std::move(body));
    } catch (...) {
        // Best effort: the counts are gone either way.
    }
}

}  // namespace pv
