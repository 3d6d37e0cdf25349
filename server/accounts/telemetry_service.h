#pragma once

#include "app/util/json.h"
#include "server/signaling/rate_limits.h"
#include "server/signaling/server_clock.h"
#include "server/store/telemetry_store.h"

#include <mutex>
#include <string>

namespace pv::server {

// Anonymous usage counters sent by the applications without signing in: checked (a known
// platform, at most 32 counters with lower-case names and whole counts), then added to the day's
// totals of that platform. Neither the address nor anything of the request is kept. Thread-safe.
class TelemetryService final {
public:
    TelemetryService(TelemetryStore& store, const ServerClock& clock, int reportsPerHourPerAddress = 600)
        : store_(store), clock_(clock), limiter_(reportsPerHourPerAddress, 3600'000)
    {
    }

    void accept(const Json& body, const std::string& address);
    // Prometheus lines of the totals (peraview_telemetry_events_total).
    std::string renderTotals();
    void sweep();

private:
    TelemetryStore& store_;
    const ServerClock& clock_;
    std::mutex mutex_;
    AttemptLimiter limiter_;
};

}  // namespace pv::server
