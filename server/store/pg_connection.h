#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pv::server {

// A failed statement: the SQLSTATE ("23505" for a unique violation) and, for constraint
// violations, the name of the constraint.
class PgError final : public std::runtime_error {
public:
    PgError(const std::string& what, std::string sqlState, std::string constraint)
        : std::runtime_error(what), sqlState_(std::move(sqlState)), constraint_(std::move(constraint))
    {
    }
    const std::string& sqlState() const { return sqlState_; }
    const std::string& constraint() const { return constraint_; }
    bool uniqueViolation() const { return sqlState_ == "23505"; }

private:
    std::string sqlState_;
    std::string constraint_;
};

// One parameter of a statement, in the text format; no value is SQL NULL.
class PgParam final {
public:
    PgParam(std::string_view text) : value_(std::string(text)) {}
    PgParam(const char* text) : value_(std::string(text)) {}
    PgParam(const std::string& text) : value_(text) {}
    PgParam(std::int64_t value) : value_(std::to_string(value)) {}
    PgParam(int value) : value_(std::to_string(value)) {}
    PgParam(bool value) : value_(value ? "true" : "false") {}
    PgParam(const std::optional<std::string>& text) : value_(text) {}
    PgParam(const std::optional<std::int64_t>& value)
    {
        if (value) value_ = std::to_string(*value);
    }

    const char* data() const { return value_ ? value_->c_str() : nullptr; }

private:
    std::optional<std::string> value_;
};

// The rows of one statement (text format). Owns the libpq result.
class PgResult final {
public:
    explicit PgResult(PGresult* r) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const { return PQntuples(r_); }
    bool empty() const { return rows() == 0; }
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t affected() const;

    bool isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    std::string text(int row, int col) const
    {
        return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::optional<std::string> optionalText(int row, int col) const
    {
        if (isNull(row, col)) return std::nullopt;
        return text(row, col);
    }
    std::int64_t integer(int row, int col) const;
    std::optional<std::int64_t> optionalInteger(int row, int col) const
    {
        if (isNull(row, col)) return std::nullopt;
        return integer(row, col);
    }
    bool boolean(int row, int col) const { return PQgetvalue(r_, row, col)[0] == 't'; }

private:
    PGresult* r_;
};

// One connection of the pool, lent to one thread at a time. Every value reaches the server as a
// bound parameter, never as SQL text.
class PgConnection final {
public:
    // Connects; throws std::runtime_error when it cannot (the message never holds the password).
    explicit PgConnection(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement ($1, $2, ... for the parameters); throws PgError when it fails.
    PgResult exec(const char* sql, std::initializer_list<PgParam> params = {});
    // Runs statements without parameters (migrations, BEGIN, COMMIT).
    void execScript(const char* sql);

    // False once the link to the server is broken; the pool then reconnects.
    bool healthy() const;
    void reset();

private:
    PGconn* conn_ = nullptr;
};

}  // namespace pv::server
