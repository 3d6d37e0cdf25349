/*
 * Stores and reads an account's session history in PostgreSQL through PgDatabase::run. Each record
 * is saved as its JSON text beside its account, id and start time. On any uniqueness conflict, add
 * skips the insert without an error, list turns the stored JSON back into SessionRecord objects
 * newest first, and count returns how many rows the account holds.
 */
#include "server/store/pg_history_store.h"

#include "app/util/json_reader.h"
#include "server/store/pg_database.h"

namespace pv::server {

void PgHistoryStore::add(std::string_view accountId, const SessionRecord& record)
{
    db_.run([&](PgConnection& c) {
        c.exec(
            "INSERT INTO session_history (account_id, id, started_at, record) VALUES ($1,$2,$3,$4) "
            "ON CONFLICT DO NOTHING",
            {accountId, record.id, record.startedAt.microsecondsSinceEpoch(), record.toJson().dump()});
    });
}

std::vector<SessionRecord> PgHistoryStore::list(std::string_view accountId)
{
    return db_.run([&](PgConnection& c) {
        // Rows with the same started_at are ordered by id compared bytewise (COLLATE "C"), so the
        // order does not depend on the server's locale.
        const PgResult r = c.exec(
            "SELECT record FROM session_history WHERE account_id = $1 ORDER BY started_at DESC, id COLLATE \"C\"",
            {accountId});
        std::vector<SessionRecord> out;
        for (int i = 0; i < r.rows(); ++i) out.push_back(SessionRecord::fromJson(parseJsonObject(r.text(i, 0))));
        return out;
    });
}

std::int64_t PgHistoryStore::count(std::string_view accountId)
{
    return db_.run([&](PgConnection& c) {
        return c.exec("SELECT count(*) FROM session_history WHERE account_id = $1", {accountId}).integer(0, 0);
    });
}

}  // namespace pv::server
