/*
 * Keeps each account's session history in SQLite, with each record stored as its JSON text. Every
 * query runs inside SqliteDatabase::locked, which hands it the raw connection. add writes one row,
 * list parses the rows back into records, and count returns the number of rows without parsing
 * them.
 */
#include "server/store/sqlite_history_store.h"

#include "app/util/json_reader.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {

void SqliteHistoryStore::add(std::string_view accountId, const SessionRecord& r)
{
    db_.locked([&](sqlite3* db) {
        // With OR IGNORE, a row that conflicts with a table constraint is skipped without an error
        // rather than thrown on.
        SqliteStatement s(db,
                          "INSERT OR IGNORE INTO session_history (account_id, id, started_at, record) "
                          "VALUES (?,?,?,?)");
        s.bind(accountId).bind(r.id).bind(r.startedAt.microsecondsSinceEpoch()).bind(r.toJson().dump());
        s.step();
    });
}

std::vector<SessionRecord> SqliteHistoryStore::list(std::string_view accountId)
{
    return db_.locked([&](sqlite3* db) {
        // Newest first. The id orders records that share the same start microsecond, so the
        // listing is stable.
        SqliteStatement s(db, "SELECT record FROM session_history WHERE account_id = ? ORDER BY started_at DESC, id");
        s.bind(accountId);
        std::vector<SessionRecord> out;
        while (s.step()) out.push_back(SessionRecord::fromJson(parseJsonObject(s.text(0))));
        return out;
    });
}

std::int64_t SqliteHistoryStore::count(std::string_view accountId)
{
    return db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "SELECT count(*) FROM session_history WHERE account_id = ?");
        s.bind(accountId);
        // count(*) always yields exactly one row, so a single step is enough.
        s.step();
        return s.integer(0);
    });
}

}  // namespace pv::server
