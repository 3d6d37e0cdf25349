/*
 * Thin RAII wrappers over the SQLite C API. sqliteFail and sqliteExec turn error codes into
 * std::runtime_error. SqliteStatement prepares or borrows one statement, binds parameters in call
 * order and reads columns of the current row. A statement is finalised on destruction unless it
 * was borrowed, in which case it is reset and its bindings are cleared.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pv::server {

[[noreturn]] inline void sqliteFail(sqlite3* db, const std::string& what)
{
    // A null handle has no error state to ask, so the message falls back to "out of memory".
    throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Runs one or more statements without parameters.
inline void sqliteExec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        // sqlite3_exec allocates the message, so it is freed once it has been copied into msg.
        sqlite3_free(err);
        throw std::runtime_error(std::string("sqlite: ") + msg);
    }
}

// One prepared statement with positional binding: every value reaches SQLite as a bound
// parameter, never as SQL text.
class SqliteStatement final {
public:
    SqliteStatement(sqlite3* db, const std::string& sql) : db_(db)
    {
        // On failure SQLite leaves stmt_ null, and the throw means the destructor never runs for
        // this object.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) sqliteFail(db, "prepare");
    }
    // A statement kept prepared by its owner (SqliteDatabase::cached): reset and unbound again
    // afterwards instead of finalised.
    SqliteStatement(sqlite3* db, sqlite3_stmt* kept) : db_(db), stmt_(kept), kept_(true) {}
    // Owned statements are finalised. Borrowed ones are reset and unbound, so their next user
    // starts at parameter 1 with nothing left over.
    ~SqliteStatement()
    {
        if (!kept_) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(std::string_view text)
    {
        // SQLite parameters are 1-based, so the pre-increment sends the first bind to 1.
        // SQLITE_TRANSIENT makes SQLite copy the text, which keeps views of temporaries such as
        // r.toJson().dump() valid to bind.
        sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& bind(const char* text) { return bind(std::string_view(text)); }
    SqliteStatement& bind(const std::string& text) { return bind(std::string_view(text)); }
    SqliteStatement& bind(std::int64_t value)
    {
        sqlite3_bind_int64(stmt_, ++index_, value);
        return *this;
    }
    // Stored as integer 1 or 0.
    SqliteStatement& bind(bool value) { return bind(std::int64_t{value ? 1 : 0}); }
    SqliteStatement& bindNullable(const std::optional<std::string>& text)
    {
        if (text) return bind(std::string_view(*text));
        sqlite3_bind_null(stmt_, ++index_);
        return *this;
    }
    SqliteStatement& bindNullable(const std::optional<std::int64_t>& value)
    {
        if (value) return bind(*value);
        sqlite3_bind_null(stmt_, ++index_);
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // sqliteFail is noreturn, so no value is needed after it.
        sqliteFail(db_, "step");
    }
    // Steps once and reports whether a UNIQUE or PRIMARY KEY constraint refused the row.
    bool stepUnlessConstraint()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        // Any SQLITE_CONSTRAINT result returns false. Every other error still throws.
        if (rc == SQLITE_CONSTRAINT) return false;
        sqliteFail(db_, "step");
    }

    std::string text(int col) const
    {
        // The text is fetched before the byte count, and the count gives the length, so embedded
        // NULs are kept. A NULL column yields an empty string.
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::optional<std::string> optionalText(int col) const
    {
        // Distinguishes NULL from an empty string, which text() cannot do.
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return text(col);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::optional<std::int64_t> optionalInteger(int col) const
    {
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return integer(col);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool kept_ = false;
    // Number of parameters bound so far. The next bind goes to index_ + 1.
    int index_ = 0;
};

}  // namespace pv::server
