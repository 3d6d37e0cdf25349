#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// Anonymous usage counters summed per day and platform; nothing else is kept with them.
// Thread-safe and synchronous; storage failures throw std::runtime_error.
class TelemetryStore {
public:
    struct Total {
        std::string platform;
        std::string event;
        std::int64_t total = 0;

        bool operator==(const Total&) const = default;
    };

    virtual ~TelemetryStore() = default;

    // Adds the counts to the day's totals. `day` is "YYYY-MM-DD" (UTC). At most `maxEventsPerDay`
    // different events are kept per day and platform: counts of further new events are dropped.
    virtual void add(std::string_view day, std::string_view platform, const std::map<std::string, std::int64_t>& counts,
                     std::size_t maxEventsPerDay) = 0;
    // Sums over every day, by platform and event.
    virtual std::vector<Total> totals() = 0;
};

}  // namespace pv::server
