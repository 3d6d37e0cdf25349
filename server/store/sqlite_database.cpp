#include "server/store/sqlite_database.h"

#include "server/store/sqlite_statement.h"

#include <filesystem>

namespace pv::server {
namespace {

// Applied in order; entry i brings the schema to version i + 1. Never edit a published entry:
// append a new one.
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
        accepts_incoming INTEGER NOT NULL DEFAULT 1,
        trusted_opt_in   INTEGER NOT NULL DEFAULT 0,
        account_id       TEXT,
        created_at       INTEGER NOT NULL,
        last_seen        INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE UNIQUE INDEX devices_hardware_id ON devices (hardware_id) WHERE hardware_id <> '';
    )sql",

    // Accounts and everything that hangs off them. Secrets are kept only as hashes (passwords:
    // Argon2id; tokens: SHA-256) or sealed with the data key (TOTP secrets).
    R"sql(
    ALTER TABLE devices ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';
    ALTER TABLE devices ADD COLUMN linked_at INTEGER;
    CREATE INDEX devices_account ON devices (account_id) WHERE account_id IS NOT NULL;

    CREATE TABLE accounts (
        id             TEXT PRIMARY KEY,
        email          TEXT UNIQUE,
        password_hash  TEXT,
        display_name   TEXT NOT NULL DEFAULT '',
        locale         TEXT NOT NULL DEFAULT 'fr',
        totp_enabled   INTEGER NOT NULL DEFAULT 0,
        totp_secret    TEXT,
        totp_pending   TEXT,
        totp_last_step INTEGER NOT NULL DEFAULT 0,
        allow_list     TEXT NOT NULL DEFAULT '[]',
        block_list     TEXT NOT NULL DEFAULT '[]',
        created_at     INTEGER NOT NULL
    ) WITHOUT ROWID;

    CREATE TABLE identities (
        issuer     TEXT NOT NULL,
        subject    TEXT NOT NULL,
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        PRIMARY KEY (issuer, subject)
    ) WITHOUT ROWID;
    CREATE INDEX identities_account ON identities (account_id);

    CREATE TABLE auth_sessions (
        id                 TEXT PRIMARY KEY,
        account_id         TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        access_hash        TEXT NOT NULL UNIQUE,
        refresh_hash       TEXT NOT NULL UNIQUE,
        access_expires_at  INTEGER NOT NULL,
        refresh_expires_at INTEGER NOT NULL,
        created_at         INTEGER NOT NULL
    );
    CREATE INDEX auth_sessions_account ON auth_sessions (account_id);

    CREATE TABLE retired_refresh_tokens (
        hash       TEXT PRIMARY KEY,
        session_id TEXT NOT NULL REFERENCES auth_sessions (id) ON DELETE CASCADE
    ) WITHOUT ROWID;
    CREATE INDEX retired_refresh_tokens_session ON retired_refresh_tokens (session_id);

    CREATE TABLE contacts (
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        id         TEXT NOT NULL,
        name       TEXT NOT NULL,
        record     TEXT NOT NULL,
        PRIMARY KEY (account_id, id)
    ) WITHOUT ROWID;

    CREATE TABLE session_history (
        account_id TEXT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        id         TEXT NOT NULL,
        started_at INTEGER NOT NULL,
        record     TEXT NOT NULL,
        PRIMARY KEY (account_id, id)
    ) WITHOUT ROWID;

    CREATE TABLE telemetry_daily (
        day      TEXT NOT NULL,
        platform TEXT NOT NULL,
        event    TEXT NOT NULL,
        total    INTEGER NOT NULL,
        PRIMARY KEY (day, platform, event)
    ) WITHOUT ROWID;
    )sql",
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path)
{
    // An in-memory database has no folder; for a file, a missing parent folder is created with
    // access for its owner only.
    if (path != ":memory:") {
        const auto dir = std::filesystem::path(path).parent_path();
        if (!dir.empty() && !std::filesystem::exists(dir)) {
            std::filesystem::create_directories(dir);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        }
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can fail without a handle, and a handle returned with the error still
        // has to be closed.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("sqlite: cannot open " + path + ": " + msg);
    }
    // After a successful open, the handle must be closed on any failure below, since the
    // destructor does not run when a constructor throws.
    try {
        // Waits up to 5000 ms for a lock held by another connection. foreign_keys is set per
        // connection and turns on the ON DELETE CASCADE rules of the schema.
        sqlite3_busy_timeout(db_, 5000);
        sqliteExec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements must be finalized before the connection can close.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt* SqliteDatabase::cached(const char* sql)
{
    std::lock_guard lock(mutex_);
    // Keyed by the SQL text. operator[] inserts a null entry first, which is erased if preparing
    // fails, so no null statement stays cached.
    auto& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        statements_.erase(sql);
        sqliteFail(db_, "prepare");
    }
    return statement;
}

int SqliteDatabase::schemaVersion()
{
    // The version this build reaches is the number of migrations: two entries mean version 2.
    return static_cast<int>(std::size(kMigrations));
}

int SqliteDatabase::userVersion()
{
    return locked([](sqlite3* db) {
        SqliteStatement s(db, "PRAGMA user_version");
        s.step();
        return static_cast<int>(s.integer(0));
    });
}

void SqliteDatabase::migrate()
{
    SqliteStatement version(db_, "PRAGMA user_version");
    version.step();
    const int current = static_cast<int>(version.integer(0));
    if (current > schemaVersion())
        throw std::runtime_error("sqlite: the database has schema version " + std::to_string(current) +
                                 ", newer than this server (" + std::to_string(schemaVersion()) + ")");
    // With user_version 0, migrations 0 and 1 run; with 1, only migration 1 runs. Each runs in its
    // own transaction with its version bump, so a failure leaves the version at the last completed
    // one.
    for (int v = current; v < schemaVersion(); ++v) {
        begin();
        try {
            sqliteExec(db_, kMigrations[v]);
            sqliteExec(db_, ("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }
}

void SqliteDatabase::begin()
{
    // Depth 0 opens a real transaction, taking the write lock at once with IMMEDIATE. Deeper
    // levels reuse one savepoint name, which SQLite resolves to the innermost open savepoint.
    sqliteExec(db_, depth_ == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
    ++depth_;
}

void SqliteDatabase::commit()
{
    sqliteExec(db_, depth_ == 1 ? "COMMIT" : "RELEASE nested");
    --depth_;
}

void SqliteDatabase::rollback()
{
    // Calls sqlite3_exec directly and ignores its result, so a rollback raises nothing while an
    // exception is already propagating; the depth drops either way.
    sqlite3_exec(db_, depth_ == 1 ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
    --depth_;
}

void SqliteDatabase::flush()
{
    // TRUNCATE checkpoints the whole WAL into the main file and then truncates the log to zero
    // bytes.
    locked([](sqlite3* db) { sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr); });
}

}  // namespace pv::server
