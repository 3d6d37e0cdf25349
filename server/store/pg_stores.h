/*
 * Bundles one PostgreSQL database with the six stores built on it, behind the StoreBackend
 * interface. all() hands out references to those stores. description() returns the text that
 * withoutPassword made from the connection string at construction.
 */
#pragma once

#include "server/store/pg_account_store.h"
#include "server/store/pg_contact_store.h"
#include "server/store/pg_database.h"
#include "server/store/pg_device_store.h"
#include "server/store/pg_history_store.h"
#include "server/store/pg_telemetry_store.h"
#include "server/store/pg_token_store.h"
#include "server/store/store_backend.h"

#include <string>

namespace pv::server {

// A PostgreSQL database and every store on it.
class PgStores final : public StoreBackend {
public:
    // Throws std::runtime_error as PgDatabase does.
    PgStores(const std::string& conninfo, int poolSize)
        : db(conninfo, poolSize),
          devices(db),
          accounts(db),
          tokens(db),
          contacts(db),
          history(db),
          telemetry(db),
          description_(withoutPassword(conninfo))
    {
    }

    Stores all() override { return Stores{devices, accounts, tokens, contacts, history, telemetry}; }
    std::string description() const override { return description_; }

    // Declared before every store: members are built in declaration order, so each store's
    // constructor receives a database that is already constructed.
    PgDatabase db;
    PgDeviceStore devices;
    PgAccountStore accounts;
    PgTokenStore tokens;
    PgContactStore contacts;
    PgHistoryStore history;
    PgTelemetryStore telemetry;

private:
    std::string description_;
};

}  // namespace pv::server
