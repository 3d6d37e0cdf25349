/*
 * Wraps a libpq connection: statements go out through PQexecParams with every value as a text
 * parameter, a failed status becomes a PgError carrying the SQLSTATE and constraint name, and
 * result cells are parsed on demand.
 */
#include "server/store/pg_connection.h"

#include <charconv>
#include <vector>

namespace pv::server {
namespace {

std::string messageOf(PGconn* conn)
{
    // A null connection comes from PQconnectdb running out of memory; libpq messages end with a
    // newline, trimmed here.
    std::string m = conn ? PQerrorMessage(conn) : "out of memory";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
}

[[noreturn]] void failWith(PGresult* r, PGconn* conn)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* constraint = r ? PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME) : nullptr;
    // The result's own message is preferred; without a result, or with an empty message, the
    // connection's message is used.
    std::string what = r && PQresultErrorMessage(r)[0] ? PQresultErrorMessage(r) : messageOf(conn);
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
    PgError error("postgresql: " + what, state ? state : "", constraint ? constraint : "");
    // The field pointers point into the result, so the PgError copies them before PQclear frees
    // it.
    PQclear(r);
    throw error;
}

}  // namespace

std::int64_t PgResult::affected() const
{
    const char* n = PQcmdTuples(r_);
    std::int64_t value = 0;
    // PQcmdTuples gives "1" after UPDATE 1 and an empty string for statements that count no rows,
    // which leaves value at 0.
    std::from_chars(n, n + std::char_traits<char>::length(n), value);
    return value;
}

std::int64_t PgResult::integer(int row, int col) const
{
    const char* p = PQgetvalue(r_, row, col);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(p, p + PQgetlength(r_, row, col), value);
    // A SQL NULL reads as an empty string and so throws here; optionalInteger checks for NULL
    // first.
    if (ec != std::errc()) throw std::runtime_error("postgresql: column " + std::to_string(col) + " is not a number");
    return value;
}

PgConnection::PgConnection(const std::string& conninfo)
{
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = messageOf(conn_);
        PQfinish(conn_);
        throw std::runtime_error("postgresql: cannot connect: " + why);
    }
    // Notices ("relation already exists, skipping") are not worth the log.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection()
{
    PQfinish(conn_);
}

PgResult PgConnection::exec(const char* sql, std::initializer_list<PgParam> params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& p : params) values.push_back(p.data());
    // No parameter types are passed, so the server infers them; a null pointer from PgParam sends
    // SQL NULL, and results come back in text format.
    PGresult* r =
        PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failWith(r, conn_);
    return PgResult(r);
}

void PgConnection::execScript(const char* sql)
{
    PGresult* r = PQexec(conn_, sql);
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) failWith(r, conn_);
    PQclear(r);
}

bool PgConnection::healthy() const
{
    return PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::reset()
{
    PQreset(conn_);
}

}  // namespace pv::server
