/*
 * Keeps per-day, per-platform telemetry counters in SQLite. add updates existing event rows and
 * inserts new ones up to a cap. totals sums the rows across all days.
 */
#include "server/store/sqlite_telemetry_store.h"

#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {

void SqliteTelemetryStore::add(std::string_view day, std::string_view platform,
                               const std::map<std::string, std::int64_t>& counts, std::size_t maxEventsPerDay)
{
    // Runs in one transaction, so the event count read first and the inserts that depend on it
    // commit together.
    db_.transaction([&](sqlite3* db) {
        SqliteStatement known(db, "SELECT count(*) FROM telemetry_daily WHERE day = ? AND platform = ?");
        known.bind(day).bind(platform);
        known.step();
        // Number of distinct events already stored for this day and platform.
        auto events = static_cast<std::size_t>(known.integer(0));
        for (const auto& [event, count] : counts) {
            SqliteStatement bump(db,
                                 "UPDATE telemetry_daily SET total = total + ? "
                                 "WHERE day = ? AND platform = ? AND event = ?");
            bump.bind(count).bind(day).bind(platform).bind(event);
            bump.step();
            // One changed row means the event already existed and was bumped. Otherwise a new row
            // is added only under the cap. Example: cap 2 with 2 events stored, so a new "x"
            // updates nothing, 2 >= 2, and it is dropped.
            if (sqlite3_changes(db) == 1 || events >= maxEventsPerDay) continue;
            SqliteStatement add(db, "INSERT INTO telemetry_daily (day, platform, event, total) VALUES (?,?,?,?)");
            add.bind(day).bind(platform).bind(event).bind(count);
            add.step();
            ++events;
        }
    });
}

std::vector<TelemetryStore::Total> SqliteTelemetryStore::totals()
{
    return db_.locked([](sqlite3* db) {
        SqliteStatement s(db,
                          "SELECT platform, event, sum(total) FROM telemetry_daily GROUP BY platform, event "
                          "ORDER BY platform, event");
        std::vector<Total> out;
        while (s.step()) out.push_back(Total{s.text(0), s.text(1), s.integer(2)});
        return out;
    });
}

}  // namespace pv::server
