/*
 * Opens one SQLite database and builds every store on it, each holding a reference to the same
 * SqliteDatabase. all() hands those stores out as one Stores bundle.
 */
#pragma once

#include "server/store/sqlite_account_store.h"
#include "server/store/sqlite_contact_store.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_device_store.h"
#include "server/store/sqlite_history_store.h"
#include "server/store/sqlite_telemetry_store.h"
#include "server/store/sqlite_token_store.h"
#include "server/store/store_backend.h"
#include "server/store/stores.h"

#include <string>

namespace pv::server {

// The embedded database and every store on it.
class SqliteStores final : public StoreBackend {
public:
    // Throws std::runtime_error as SqliteDatabase does.
    explicit SqliteStores(const std::string& path)
        : db(path), devices(db), accounts(db), tokens(db), contacts(db), history(db), telemetry(db), path_(path)
    {
    }
    // The stores refer to this object's db member, so a copy would point back at the original
    // database.
    SqliteStores(const SqliteStores&) = delete;
    SqliteStores& operator=(const SqliteStores&) = delete;

    Stores all() override { return Stores{devices, accounts, tokens, contacts, history, telemetry}; }
    std::string description() const override { return path_; }

    // Must stay the first member so that it is constructed before the stores that take a reference
    // to it.
    SqliteDatabase db;
    SqliteDeviceStore devices;
    SqliteAccountStore accounts;
    SqliteTokenStore tokens;
    SqliteContactStore contacts;
    SqliteHistoryStore history;
    SqliteTelemetryStore telemetry;

private:
    std::string path_;
};

}  // namespace pv::server
