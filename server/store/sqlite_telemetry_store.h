/*
 * Declares the SQLite-backed TelemetryStore. It holds a reference to a shared SqliteDatabase that
 * must outlive it.
 */
#pragma once

#include "server/store/telemetry_store.h"

namespace pv::server {

class SqliteDatabase;

// Telemetry totals in the embedded database.
class SqliteTelemetryStore final : public TelemetryStore {
public:
    explicit SqliteTelemetryStore(SqliteDatabase& db) : db_(db) {}

    void add(std::string_view day, std::string_view platform, const std::map<std::string, std::int64_t>& counts,
             std::size_t maxEventsPerDay) override;
    std::vector<Total> totals() override;

private:
    SqliteDatabase& db_;
};

}  // namespace pv::server
