/*
 * Declares the PostgreSQL telemetry store, which keeps a reference to the PgDatabase given at
 * construction, so that database must outlive the store.
 */
#pragma once

#include "server/store/telemetry_store.h"

namespace pv::server {

class PgDatabase;

// Telemetry totals in PostgreSQL.
class PgTelemetryStore final : public TelemetryStore {
public:
    explicit PgTelemetryStore(PgDatabase& db) : db_(db) {}

    void add(std::string_view day, std::string_view platform, const std::map<std::string, std::int64_t>& counts,
             std::size_t maxEventsPerDay) override;
    std::vector<Total> totals() override;

private:
    PgDatabase& db_;
};

}  // namespace pv::server
