/*
 * Chooses the storage backend from the configured database string and hides URL passwords for
 * logging. A PostgreSQL URL opens pooled shared stores, and any other string is treated as a
 * SQLite file path.
 */
#include "server/store/store_backend.h"

#include "server/store/pg_stores.h"
#include "server/store/sqlite_stores.h"

namespace pv::server {

bool isPostgresUrl(std::string_view db)
{
    // rfind(prefix, 0) == 0 is a starts-with test.
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string withoutPassword(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const auto authorityEnd = url.find_first_of("/?", scheme + 3);
    const std::string_view authority = url.substr(
        scheme + 3, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - scheme - 3);
    // rfind finds the last '@', so an '@' inside the password stays within the masked span.
    const auto at = authority.rfind('@');
    std::string out(url);
    if (at != std::string_view::npos) {
        const auto colon = authority.find(':');
        if (colon != std::string_view::npos && colon < at) out.replace(scheme + 3 + colon + 1, at - colon - 1, "***");
    }
    // A password may also come as a query parameter.
    const auto query = out.find('?');
    if (query != std::string::npos) {
        for (auto p = out.find("password=", query); p != std::string::npos; p = out.find("password=", p + 1)) {
            // Only a whole parameter counts, so a name such as "oldpassword=" is skipped.
            if (out[p - 1] != '?' && out[p - 1] != '&') continue;
            const auto end = out.find('&', p);
            // Position 9 past p is just after "password=". The value runs to the next '&' or to
            // the end.
            out.replace(p + 9, (end == std::string::npos ? out.size() : end) - p - 9, "***");
        }
    }
    return out;
}

std::unique_ptr<StoreBackend> openStoreBackend(const std::string& db, int poolSize)
{
    if (isPostgresUrl(db)) return std::make_unique<PgStores>(db, poolSize);
    // Any string without a PostgreSQL scheme is opened as a SQLite file path.
    return std::make_unique<SqliteStores>(db);
}

}  // namespace pv::server
