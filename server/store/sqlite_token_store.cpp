/*
 * Keeps sign-in sessions and retired refresh-token hashes in SQLite. Plain reads and deletes run
 * under db_.locked. rotate and replaceTokens run under db_.transaction, because they read a
 * session and then write on the basis of it. setTokens retires the old refresh hash before storing
 * the new one, which lets rotate recognise a reused token.
 */
#include "server/store/sqlite_token_store.h"

#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {
namespace {

// The order must match readSession's column indexes and the seven placeholders in insert.
const char* const kColumns =
    "id, account_id, access_hash, refresh_hash, access_expires_at, refresh_expires_at, created_at";

AuthSession readSession(const SqliteStatement& s)
{
    AuthSession a;
    a.id = s.text(0);
    a.accountId = s.text(1);
    a.accessHash = s.text(2);
    a.refreshHash = s.text(3);
    a.accessExpiresAt = s.integer(4);
    a.refreshExpiresAt = s.integer(5);
    a.createdAt = s.integer(6);
    return a;
}

// The column name is concatenated into the SQL text, while the value is bound. The callers here
// pass only literal column names.
std::optional<AuthSession> findBy(sqlite3* db, const char* column, std::string_view value)
{
    SqliteStatement s(db, std::string("SELECT ") + kColumns + " FROM auth_sessions WHERE " + column + " = ?");
    s.bind(value);
    if (!s.step()) return std::nullopt;
    return readSession(s);
}

void removeSession(sqlite3* db, std::string_view id)
{
    SqliteStatement s(db, "DELETE FROM auth_sessions WHERE id = ?");
    s.bind(id);
    s.step();
}

// Gives the session new tokens and keeps the old refresh hash to recognise its reuse.
void setTokens(sqlite3* db, const AuthSession& current, const AuthSession& next)
{
    // OR IGNORE lets the same hash be retired twice without an error.
    SqliteStatement retire(db, "INSERT OR IGNORE INTO retired_refresh_tokens (hash, session_id) VALUES (?, ?)");
    retire.bind(current.refreshHash).bind(current.id);
    retire.step();
    SqliteStatement s(db,
                      "UPDATE auth_sessions SET access_hash = ?, refresh_hash = ?, access_expires_at = ?, "
                      "refresh_expires_at = ? WHERE id = ?");
    s.bind(next.accessHash).bind(next.refreshHash).bind(next.accessExpiresAt).bind(next.refreshExpiresAt);
    s.bind(current.id);
    s.step();
}

}  // namespace

void SqliteTokenStore::insert(const AuthSession& a)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, std::string("INSERT INTO auth_sessions (") + kColumns + ") VALUES (?,?,?,?,?,?,?)");
        s.bind(a.id).bind(a.accountId).bind(a.accessHash).bind(a.refreshHash).bind(a.accessExpiresAt);
        s.bind(a.refreshExpiresAt).bind(a.createdAt);
        s.step();
    });
}

std::optional<AuthSession> SqliteTokenStore::findByAccessHash(std::string_view accessHash)
{
    return db_.locked([&](sqlite3* db) { return findBy(db, "access_hash", accessHash); });
}

TokenStore::RotateOutcome SqliteTokenStore::rotate(std::string_view presented, const AuthSession& next,
                                                   std::int64_t nowMs, AuthSession* out)
{
    return db_.transaction([&](sqlite3* db) {
        if (auto current = findBy(db, "refresh_hash", presented)) {
            // The boundary counts as expired. Example: expiry 1000 and now 1000, so the session is
            // deleted and expired is returned.
            if (current->refreshExpiresAt <= nowMs) {
                removeSession(db, current->id);
                return RotateOutcome::expired;
            }
            setTokens(db, *current, next);
            // Starts from the stored session, so id, accountId and createdAt come from it and only
            // the tokens and expiries come from next.
            if (out) {
                *out = *current;
                out->accessHash = next.accessHash;
                out->refreshHash = next.refreshHash;
                out->accessExpiresAt = next.accessExpiresAt;
                out->refreshExpiresAt = next.refreshExpiresAt;
            }
            return RotateOutcome::rotated;
        }
        // Not a current refresh hash, so check whether it is one that was already exchanged.
        SqliteStatement retired(db, "SELECT session_id FROM retired_refresh_tokens WHERE hash = ?");
        retired.bind(presented);
        if (!retired.step()) return RotateOutcome::unknown;
        // Someone holds a token that was already exchanged: the family is compromised.
        removeSession(db, retired.text(0));
        return RotateOutcome::reused;
    });
}

void SqliteTokenStore::replaceTokens(const AuthSession& session)
{
    db_.transaction([&](sqlite3* db) {
        const auto current = findBy(db, "id", session.id);
        // A missing session is ignored: no tokens are retired or set.
        if (current) setTokens(db, *current, session);
    });
}

void SqliteTokenStore::remove(std::string_view sessionId)
{
    db_.locked([&](sqlite3* db) { removeSession(db, sessionId); });
}

void SqliteTokenStore::removeOthers(std::string_view accountId, std::string_view keepSessionId)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "DELETE FROM auth_sessions WHERE account_id = ? AND id <> ?");
        s.bind(accountId).bind(keepSessionId);
        s.step();
    });
}

std::int64_t SqliteTokenStore::removeExpired(std::int64_t nowMs)
{
    return db_.locked([&](sqlite3* db) {
        // Uses the same boundary as rotate: expiry equal to now counts as expired.
        SqliteStatement s(db, "DELETE FROM auth_sessions WHERE refresh_expires_at <= ?");
        s.bind(nowMs);
        s.step();
        // The number of rows the DELETE just removed.
        return static_cast<std::int64_t>(sqlite3_changes(db));
    });
}

}  // namespace pv::server
