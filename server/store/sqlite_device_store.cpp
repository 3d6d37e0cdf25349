#include "server/store/sqlite_device_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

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
};

const char* const kColumns =
    "pv_id, token_hash, pubkey, hardware_id, name, platform, os_version, app_version, accepts_incoming, "
    "trusted_opt_in, account_id, created_at, last_seen";

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement with positional binding.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::string_view text)
    {
        sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(std::int64_t value)
    {
        sqlite3_bind_int64(stmt_, ++index_, value);
        return *this;
    }
    Statement& bindNullable(const std::optional<std::string>& text)
    {
        if (text) return bind(std::string_view(*text));
        sqlite3_bind_null(stmt_, ++index_);
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }
    std::string text(int col) const
    {
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::optional<std::string> optionalText(int col) const
    {
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return text(col);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(std::string("sqlite: ") + msg);
    }
}

DeviceRecord readDevice(const Statement& s)
{
    DeviceRecord d;
    d.pvId = s.text(0);
    d.tokenHash = s.text(1);
    d.pubkey = s.text(2);
    d.hardwareId = s.text(3);
    d.name = s.text(4);
    d.platform = s.text(5);
    d.osVersion = s.text(6);
    d.appVersion = s.text(7);
    d.acceptsIncoming = s.integer(8) != 0;
    d.trustedOptIn = s.integer(9) != 0;
    d.accountId = s.optionalText(10);
    d.createdAt = s.integer(11);
    d.lastSeen = s.integer(12);
    return d;
}

}  // namespace

SqliteDeviceStore::SqliteDeviceStore(const std::string& path)
{
    if (path != ":memory:") {
        const auto dir = std::filesystem::path(path).parent_path();
        if (!dir.empty() && !std::filesystem::exists(dir)) {
            std::filesystem::create_directories(dir);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        }
    }
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("sqlite: cannot open " + path + ": " + msg);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

SqliteDeviceStore::~SqliteDeviceStore()
{
    sqlite3_close(db_);
}

int SqliteDeviceStore::schemaVersion()
{
    return static_cast<int>(std::size(kMigrations));
}

int SqliteDeviceStore::userVersionForTests()
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "PRAGMA user_version");
    s.step();
    return static_cast<int>(s.integer(0));
}

void SqliteDeviceStore::migrate()
{
    Statement version(db_, "PRAGMA user_version");
    version.step();
    const int current = static_cast<int>(version.integer(0));
    if (current > schemaVersion())
        throw std::runtime_error("sqlite: the database has schema version " + std::to_string(current) +
                                 ", newer than this server (" + std::to_string(schemaVersion()) + ")");
    for (int v = current; v < schemaVersion(); ++v) {
        exec(db_, "BEGIN IMMEDIATE");
        try {
            exec(db_, kMigrations[v]);
            exec(db_, ("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            exec(db_, "COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

std::optional<DeviceRecord> SqliteDeviceStore::findBy(const char* column, std::string_view value)
{
    Statement s(db_, std::string("SELECT ") + kColumns + " FROM devices WHERE " + column + " = ?");
    s.bind(value);
    if (!s.step()) return std::nullopt;
    return readDevice(s);
}

std::optional<DeviceRecord> SqliteDeviceStore::findById(std::string_view pvId)
{
    std::lock_guard lock(mutex_);
    return findBy("pv_id", pvId);
}

std::optional<DeviceRecord> SqliteDeviceStore::findByTokenHash(std::string_view tokenHash)
{
    std::lock_guard lock(mutex_);
    return findBy("token_hash", tokenHash);
}

std::optional<DeviceRecord> SqliteDeviceStore::findByHardwareId(std::string_view hardwareId)
{
    if (hardwareId.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    return findBy("hardware_id", hardwareId);
}

DeviceStore::InsertResult SqliteDeviceStore::insert(const DeviceRecord& d)
{
    std::lock_guard lock(mutex_);
    // One connection behind one mutex: the checks and the insert cannot interleave with another call.
    if (findBy("pv_id", d.pvId)) return InsertResult::idTaken;
    if (!d.hardwareId.empty() && findBy("hardware_id", d.hardwareId)) return InsertResult::hardwareIdTaken;
    Statement s(db_, std::string("INSERT INTO devices (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(d.pvId).bind(d.tokenHash).bind(d.pubkey).bind(d.hardwareId).bind(d.name).bind(d.platform);
    s.bind(d.osVersion).bind(d.appVersion).bind(std::int64_t{d.acceptsIncoming}).bind(std::int64_t{d.trustedOptIn});
    s.bindNullable(d.accountId).bind(d.createdAt).bind(d.lastSeen);
    s.step();
    return InsertResult::inserted;
}

void SqliteDeviceStore::update(const DeviceRecord& d)
{
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE devices SET token_hash = ?, pubkey = ?, hardware_id = ?, name = ?, platform = ?, "
                "os_version = ?, app_version = ?, accepts_incoming = ?, trusted_opt_in = ?, account_id = ?, "
                "created_at = ?, last_seen = ? WHERE pv_id = ?");
    s.bind(d.tokenHash).bind(d.pubkey).bind(d.hardwareId).bind(d.name).bind(d.platform).bind(d.osVersion);
    s.bind(d.appVersion)
        .bind(std::int64_t{d.acceptsIncoming})
        .bind(std::int64_t{d.trustedOptIn})
        .bindNullable(d.accountId);
    s.bind(d.createdAt).bind(d.lastSeen).bind(d.pvId);
    s.step();
    if (sqlite3_changes(db_) != 1) throw std::runtime_error("sqlite: update of an unknown device");
}

void SqliteDeviceStore::setLastSeen(std::string_view pvId, std::int64_t ms)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE devices SET last_seen = ? WHERE pv_id = ?");
    s.bind(ms).bind(pvId);
    s.step();
}

std::int64_t SqliteDeviceStore::deviceCount()
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT count(*) FROM devices");
    s.step();
    return s.integer(0);
}

void SqliteDeviceStore::flush()
{
    std::lock_guard lock(mutex_);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace pv::server
