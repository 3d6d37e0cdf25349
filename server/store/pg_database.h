#pragma once

#include "server/store/pg_connection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pv::server {

// A PostgreSQL database shared by every node of the service: a pool of at most `poolSize`
// connections (opened as needed, each lent to one thread at a time; a thread waits while all are
// lent), and the schema brought to this build's version at open by the versioned migrations, under
// an advisory lock so that nodes starting together migrate once. The PostgreSQL stores share it.
class PgDatabase final {
public:
    // `conninfo`: a libpq connection string or postgresql:// URL. Throws std::runtime_error when it
    // cannot connect, or when the database has a newer schema than this build.
    PgDatabase(std::string conninfo, int poolSize);
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    static int schemaVersion();
    int storedVersion();

    // Runs fn(PgConnection&) on a connection of the pool and returns what it returns.
    template <class Fn>
    auto run(Fn&& fn)
    {
        Lease lease(*this);
        return std::forward<Fn>(fn)(*lease.connection);
    }

    // The same inside one transaction: committed when fn returns, rolled back when it throws.
    template <class Fn>
    auto transaction(Fn&& fn)
    {
        Lease lease(*this);
        PgConnection& c = *lease.connection;
        c.execScript("BEGIN");
        try {
            if constexpr (std::is_void_v<decltype(fn(c))>) {
                std::forward<Fn>(fn)(c);
                c.execScript("COMMIT");
            } else {
                auto result = std::forward<Fn>(fn)(c);
                c.execScript("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                if (c.healthy()) c.execScript("ROLLBACK");
            } catch (const std::exception&) {
            }
            throw;
        }
    }

private:
    // Borrows a connection for one scope; one that lost its link is reconnected first.
    struct Lease {
        explicit Lease(PgDatabase& db);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgDatabase& db;
        std::unique_ptr<PgConnection> connection;
    };

    void migrate(PgConnection& c);

    const std::string conninfo_;
    const std::size_t poolSize_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t opened_ = 0;
};

}  // namespace pv::server
