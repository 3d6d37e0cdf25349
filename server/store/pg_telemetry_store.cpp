/*
 * Keeps daily telemetry counters in PostgreSQL, one row per day, platform and event, and sums them
 * per platform and event across all days. add runs inside one db_.transaction call and caps how
 * many distinct events a day and platform may gain. totals returns the sums in bytewise order of
 * platform, then event.
 */
#include "server/store/pg_telemetry_store.h"

#include "server/store/pg_database.h"

namespace pv::server {

void PgTelemetryStore::add(std::string_view day, std::string_view platform,
                           const std::map<std::string, std::int64_t>& counts, std::size_t maxEventsPerDay)
{
    db_.transaction([&](PgConnection& c) {
        // The number of event rows this day and platform already have, and only new rows raise it.
        // With a cap of 3 and 3 rows present, counts for existing events are still added, but a
        // fourth event is dropped.
        auto events = static_cast<std::size_t>(
            c.exec("SELECT count(*) FROM telemetry_daily WHERE day = $1 AND platform = $2", {day, platform})
                .integer(0, 0));
        for (const auto& [event, count] : counts) {
            const bool bumped = c.exec(
                                     "UPDATE telemetry_daily SET total = total + $1 "
                                     "WHERE day = $2 AND platform = $3 AND event = $4",
                                     {count, day, platform, event})
                                    .affected() == 1;
            if (bumped || events >= maxEventsPerDay) continue;
            // Another node may add the same new event meanwhile: then both counts go to one row.
            c.exec(
                "INSERT INTO telemetry_daily (day, platform, event, total) VALUES ($1,$2,$3,$4) "
                "ON CONFLICT (day, platform, event) DO UPDATE SET total = telemetry_daily.total + EXCLUDED.total",
                {day, platform, event, count});
            // Keeps the cap in force for the later new events of the same map.
            ++events;
        }
    });
}

std::vector<TelemetryStore::Total> PgTelemetryStore::totals()
{
    return db_.run([](PgConnection& c) {
        const PgResult r = c.exec(
            "SELECT platform, event, sum(total) FROM telemetry_daily GROUP BY platform, event "
            "ORDER BY platform COLLATE \"C\", event COLLATE \"C\"");
        std::vector<Total> out;
        for (int i = 0; i < r.rows(); ++i) out.push_back(Total{r.text(i, 0), r.text(i, 1), r.integer(i, 2)});
        return out;
    });
}

}  // namespace pv::server
