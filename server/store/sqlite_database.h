#pragma once

#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace pv::server {

// The embedded database: one SQLite file in WAL mode, schema versions in PRAGMA user_version,
// migrations applied in order at open. One connection, serialised by a mutex; the SQLite stores
// (devices, accounts, tokens, contacts, history, telemetry) share it and outlive nothing of it.
// The mutex is recursive so that a transaction can span several store calls of one thread; a
// transaction inside another is a savepoint of it.
class SqliteDatabase final {
public:
    // Opens or creates the file (":memory:" for a private in-memory database) and its folder;
    // throws std::runtime_error when it cannot, or when the file has a newer schema than this build.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    static int schemaVersion();
    int userVersion();

    // Runs fn(sqlite3*) under the lock and returns what it returns.
    template <class Fn>
    auto locked(Fn&& fn)
    {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(db_);
    }

    // Runs fn(sqlite3*) under the lock inside one transaction: committed when it returns, rolled
    // back when it throws. Inside another transaction only fn's own writes are rolled back, and
    // nothing is committed before the outer one is.
    template <class Fn>
    auto transaction(Fn&& fn)
    {
        std::lock_guard lock(mutex_);
        begin();
        try {
            if constexpr (std::is_void_v<decltype(fn(db_))>) {
                std::forward<Fn>(fn)(db_);
                commit();
            } else {
                auto result = std::forward<Fn>(fn)(db_);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Makes everything written so far durable (a WAL checkpoint).
    void flush();

    // The prepared statement for `sql` (one of the code's own texts, never outside input), made
    // once and kept; use it under the lock through SqliteStatement(db, cached(sql)).
    sqlite3_stmt* cached(const char* sql);

private:
    void migrate();
    void begin();
    void commit();
    void rollback();

    std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    int depth_ = 0;  // open transactions, under the lock
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace pv::server
