#pragma once

#include "server/store/stores.h"

#include <memory>
#include <string>
#include <string_view>

namespace pv::server {

// One database with every store on it: the embedded SQLite file of one node, or a PostgreSQL
// database that several nodes share.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    virtual Stores all() = 0;
    // For the log: the file, or the URL without its password.
    virtual std::string description() const = 0;
};

// "postgresql://…" or "postgres://…" (libpq's URL forms).
bool isPostgresUrl(std::string_view db);
// The URL with the password, if any, replaced by "***".
std::string withoutPassword(std::string_view url);

// A PostgreSQL URL, or else the path of a SQLite file. `poolSize` bounds the PostgreSQL
// connections. Throws std::runtime_error when the database cannot be opened or migrated.
std::unique_ptr<StoreBackend> openStoreBackend(const std::string& db, int poolSize);

}  // namespace pv::server
