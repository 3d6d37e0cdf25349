/*
 * Opens the pool and migrates the schema before any store uses it: the constructor opens one
 * connection, runs migrate on it and leaves it idle. Leases hand out idle connections or open new
 * ones up to the pool size and give them back on scope exit; run and transaction are built on
 * them. Migrations run in one transaction under an advisory lock and record the reached version in
 * schema_version.
 */
#include "server/store/pg_database.h"

#include <iterator>

namespace pv::server {
namespace {

// Entry i brings the schema to version i + 1, the same versions as the embedded database. Never
// edit a published entry: append a new one.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE devices (
        pv_id            TEXT PRIMARY KEY,
        token_hash       TEXT NOT NULL UNIQUE,
        pubkey           TEXT NOT NULL,
        hardware_id      TEXT NOT NULL DEFAULT '',
        name             TEXT NOT NULL DEFAULT '',
        platform         TEXT NOT NULL DEFAULT '',
        os_version       TEXT NOT NULL DEFAULT '',
        app_version      TEXT NOT NULL DEFAULT '',
        accepts_incoming BOOLEAN NOT NULL DEFAULT TRUE,
        trusted_opt_in   BOOLEAN NOT NULL DEFAULT FALSE,
        account_id       TEXT,
        created_at       BIGINT NOT NULL,
        last_seen        BIGINT NOT NULL
    );
    CREATE UNIQUE INDEX devices_hardware_id ON devices (hardware_id) WHERE hardware_id <> '';
    )sql",

    R"sql(
    ALTER TABLE devices ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';
    ALTER TABLE devices ADD COLUMN linked_at BIGINT;
    CREATE INDEX devices_account ON devices (account_id) WHERE account_id IS NOT NULL;

    CREATE TABLE accounts (
        id             TEXT PRIMARY KEY,
        email          TEXT UNIQUE,
        password_hash  TEXT,
        display_name   TEXT NOT NULL DEFAULT '',
        locale         TEXT NOT NULL DEFAULT 'fr',
        totp_enabled   BOOLEAN NOT NULL DEFAULT FALSE,
        totp_secret    TEXT,
        totp_pending   TEXT,
        totp_last_step BIGINT NOT NULL DEFAULT 0,
        allow_list     TEXT NOT NULL DEFAULT '[]',
        block_list     TEXT NOT NULL DEFAULT '[]',
        created_at     BIGINT NOT NULL
    );

    CREATE TABLE identities (
        issuer     TEXT NOT NULL,
        subject    TEXT NOT NULL,
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        PRIMARY KEY (issuer, subject)
    );
    CREATE INDEX identities_account ON identities (account_id);

    CREATE TABLE auth_sessions (
        id                 TEXT PRIMARY KEY,
        account_id         TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        access_hash        TEXT NOT NULL UNIQUE,
        refresh_hash       TEXT NOT NULL UNIQUE,
        access_expires_at  BIGINT NOT NULL,
        refresh_expires_at BIGINT NOT NULL,
        created_at         BIGINT NOT NULL
    );
    CREATE INDEX auth_sessions_account ON auth_sessions (account_id);
    CREATE INDEX auth_sessions_refresh_expiry ON auth_sessions (refresh_expires_at);

    CREATE TABLE retired_refresh_tokens (
        hash       TEXT PRIMARY KEY,
        session_id TEXT NOT NULL REFERENCES auth_sessions (id) ON DELETE CASCADE
    );
    CREATE INDEX retired_refresh_tokens_session ON retired_refresh_tokens (session_id);

    CREATE TABLE contacts (
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        id         TEXT NOT NULL,
        name       TEXT NOT NULL,
        record     TEXT NOT NULL,
        PRIMARY KEY (account_id, id)
    );

    CREATE TABLE session_history (
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        id         TEXT NOT NULL,
        started_at BIGINT NOT NULL,
        record     TEXT NOT NULL,
        PRIMARY KEY (account_id, id)
    );

    CREATE TABLE telemetry_daily (
        day      TEXT NOT NULL,
        platform TEXT NOT NULL,
        event    TEXT NOT NULL,
        total    BIGINT NOT NULL,
        PRIMARY KEY (day, platform, event)
    );
    )sql",
};

// Any number that no other user of the database takes for its own advisory lock.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7261906512)";

}  // namespace

// A pool size of 0 or less is raised to 1. The first connection opens and migrates here, so a bad
// conninfo or a newer schema fails construction; it counts as opened.
PgDatabase::PgDatabase(std::string conninfo, int poolSize)
    : conninfo_(std::move(conninfo)), poolSize_(static_cast<std::size_t>(std::max(1, poolSize)))
{
    auto first = std::make_unique<PgConnection>(conninfo_);
    migrate(*first);
    idle_.push_back(std::move(first));
    opened_ = 1;
}

PgDatabase::~PgDatabase() = default;

int PgDatabase::schemaVersion()
{
    // The build's version is the number of migrations: two entries give version 2.
    return static_cast<int>(std::size(kMigrations));
}

int PgDatabase::storedVersion()
{
    return run([](PgConnection& c) {
        return static_cast<int>(c.exec("SELECT coalesce(max(version), 0) FROM schema_version").integer(0, 0));
    });
}

void PgDatabase::migrate(PgConnection& c)
{
    // The whole run is one transaction, and the advisory lock is a transaction lock held until
    // COMMIT or ROLLBACK. A node starting alongside blocks on it, then reads the version the first
    // one stored and applies nothing.
    c.execScript("BEGIN");
    try {
        c.execScript(kMigrationLock);
        c.execScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const auto current =
            static_cast<int>(c.exec("SELECT coalesce(max(version), 0) FROM schema_version").integer(0, 0));
        // A database ahead of this build is refused rather than used with a schema the code does
        // not know.
        if (current > schemaVersion())
            throw std::runtime_error("postgresql: the database has schema version " + std::to_string(current) +
                                     ", newer than this server (" + std::to_string(schemaVersion()) + ")");
        // Applies only the missing entries in order: from 0 it runs entries 0 and 1 and stores 2;
        // from 1 it runs entry 1 only.
        for (int v = current; v < schemaVersion(); ++v) {
            c.execScript(kMigrations[v]);
            // schema_version keeps a single row, replaced after each step.
            c.exec("DELETE FROM schema_version");
            c.exec("INSERT INTO schema_version (version) VALUES ($1)", {v + 1});
        }
        c.execScript("COMMIT");
    } catch (...) {
        try {
            // A failing ROLLBACK is ignored so that the original exception is the one that
            // propagates.
            c.execScript("ROLLBACK");
        } catch (const std::exception&) {
        }
        throw;
    }
}

PgDatabase::Lease::Lease(PgDatabase& d) : db(d)
{
    {
        std::unique_lock lock(db.mutex_);
        // Waits until a connection is idle or another may be opened; incrementing opened_ reserves
        // the slot under the lock, and the connect happens outside it so a slow connect does not
        // hold up other threads.
        db.available_.wait(lock, [&] { return !db.idle_.empty() || db.opened_ < db.poolSize_; });
        if (!db.idle_.empty()) {
            connection = std::move(db.idle_.back());
            db.idle_.pop_back();
        } else {
            ++db.opened_;
        }
    }
    try {
        // A reserved slot gets a new connection; an idle one that lost its link is reset first.
        if (!connection)
            connection = std::make_unique<PgConnection>(db.conninfo_);
        else if (!connection->healthy())
            connection->reset();
    } catch (...) {
        // A constructor that throws skips the destructor, so the reserved slot is released here
        // and a waiter is woken to try again.
        std::lock_guard lock(db.mutex_);
        --db.opened_;
        db.available_.notify_one();
        throw;
    }
}

PgDatabase::Lease::~Lease()
{
    std::lock_guard lock(db.mutex_);
    // The connection goes back to the idle list and one waiting thread is woken.
    if (connection) db.idle_.push_back(std::move(connection));
    db.available_.notify_one();
}

}  // namespace pv::server
