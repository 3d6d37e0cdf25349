/*
 * Keeps sign-in sessions in PostgreSQL. Each session row holds hashes of its access and refresh
 * tokens with their expiry times, and retired_refresh_tokens remembers each refresh hash a session
 * has given up. rotate exchanges a presented refresh hash for new tokens under a row lock, deletes
 * the session when it has expired, and treats a retired hash as reuse by deleting its session.
 * replaceTokens swaps tokens the same way, found by session id. One column list is shared so that
 * every SELECT matches the field order one() reads.
 */
#include "server/store/pg_token_store.h"

#include "server/store/pg_database.h"

namespace pv::server {
namespace {

#define PV_SESSION_COLUMNS \
    "id, account_id, access_hash, refresh_hash, access_expires_at, refresh_expires_at, created_at"

// Reads only the first row, in the column order of PV_SESSION_COLUMNS; an empty result gives
// nullopt.
std::optional<AuthSession> one(const PgResult& r)
{
    if (r.empty()) return std::nullopt;
    AuthSession a;
    a.id = r.text(0, 0);
    a.accountId = r.text(0, 1);
    a.accessHash = r.text(0, 2);
    a.refreshHash = r.text(0, 3);
    a.accessExpiresAt = r.integer(0, 4);
    a.refreshExpiresAt = r.integer(0, 5);
    a.createdAt = r.integer(0, 6);
    return a;
}

void removeSession(PgConnection& c, std::string_view id)
{
    c.exec("DELETE FROM auth_sessions WHERE id = $1", {id});
}

// Gives the session new tokens and keeps the old refresh hash to recognise its reuse.
void setTokens(PgConnection& c, const AuthSession& current, const AuthSession& next)
{
    // Runs before the UPDATE because it needs the old hash from current; ON CONFLICT keeps a
    // second retirement of the same hash from failing.
    c.exec("INSERT INTO retired_refresh_tokens (hash, session_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
           {current.refreshHash, current.id});
    c.exec(
        "UPDATE auth_sessions SET access_hash = $1, refresh_hash = $2, access_expires_at = $3, "
        "refresh_expires_at = $4 WHERE id = $5",
        {next.accessHash, next.refreshHash, next.accessExpiresAt, next.refreshExpiresAt, current.id});
}

}  // namespace

void PgTokenStore::insert(const AuthSession& a)
{
    db_.run([&](PgConnection& c) {
        c.exec("INSERT INTO auth_sessions (" PV_SESSION_COLUMNS ") VALUES ($1,$2,$3,$4,$5,$6,$7)",
               {a.id, a.accountId, a.accessHash, a.refreshHash, a.accessExpiresAt, a.refreshExpiresAt, a.createdAt});
    });
}

std::optional<AuthSession> PgTokenStore::findByAccessHash(std::string_view accessHash)
{
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_SESSION_COLUMNS " FROM auth_sessions WHERE access_hash = $1", {accessHash}));
    });
}

TokenStore::RotateOutcome PgTokenStore::rotate(std::string_view presented, const AuthSession& next, std::int64_t nowMs,
                                               AuthSession* out)
{
    return db_.transaction([&](PgConnection& c) {
        // The row lock makes two nodes presenting the same token take turns: the second sees it retired.
        if (auto current = one(c.exec(
                "SELECT " PV_SESSION_COLUMNS " FROM auth_sessions WHERE refresh_hash = $1 FOR UPDATE", {presented}))) {
            // A refresh token expiring exactly at nowMs counts as expired: an expiry of 1000 with
            // nowMs 1000 deletes the session.
            if (current->refreshExpiresAt <= nowMs) {
                removeSession(c, current->id);
                return RotateOutcome::expired;
            }
            setTokens(c, *current, next);
            // out gets the stored session with only the four token fields taken from next, so its
            // id, account and creation time stay the stored ones.
            if (out) {
                *out = *current;
                out->accessHash = next.accessHash;
                out->refreshHash = next.refreshHash;
                out->accessExpiresAt = next.accessExpiresAt;
                out->refreshExpiresAt = next.refreshExpiresAt;
            }
            return RotateOutcome::rotated;
        }
        const PgResult retired = c.exec("SELECT session_id FROM retired_refresh_tokens WHERE hash = $1", {presented});
        // A hash that matches neither a live session nor a retired one is unknown and changes
        // nothing.
        if (retired.empty()) return RotateOutcome::unknown;
        // Someone holds a token that was already exchanged: the family is compromised.
        removeSession(c, retired.text(0, 0));
        return RotateOutcome::reused;
    });
}

void PgTokenStore::replaceTokens(const AuthSession& session)
{
    db_.transaction([&](PgConnection& c) {
        if (const auto current =
                one(c.exec("SELECT " PV_SESSION_COLUMNS " FROM auth_sessions WHERE id = $1 FOR UPDATE", {session.id})))
            setTokens(c, *current, session);
    });
}

void PgTokenStore::remove(std::string_view sessionId)
{
    db_.run([&](PgConnection& c) { removeSession(c, sessionId); });
}

void PgTokenStore::removeOthers(std::string_view accountId, std::string_view keepSessionId)
{
    db_.run([&](PgConnection& c) {
        c.exec("DELETE FROM auth_sessions WHERE account_id = $1 AND id <> $2", {accountId, keepSessionId});
    });
}

std::int64_t PgTokenStore::removeExpired(std::int64_t nowMs)
{
    return db_.run([&](PgConnection& c) {
        return c.exec("DELETE FROM auth_sessions WHERE refresh_expires_at <= $1", {nowMs}).affected();
    });
}

}  // namespace pv::server
