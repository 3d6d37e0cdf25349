#pragma once

#include <filesystem>
#include <string>

namespace pv::server::test {

// A throwaway PostgreSQL cluster for the tests: initdb and pg_ctl from Debian's `postgresql`
// package, listening only on a Unix socket in a private folder (no TCP port), fsync off. Run as
// the calling user, or as "nobody" when that is root (PostgreSQL refuses root). Stopped and
// removed when the process exits.
class PostgresCluster final {
public:
    // The process's cluster, started on first use. Throws std::runtime_error when PostgreSQL is
    // not installed or does not start.
    static PostgresCluster& shared();

    // A new, empty database; its postgresql:// URL.
    std::string createDatabase();

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

private:
    PostgresCluster();
    // Runs a PostgreSQL program as the cluster's owner; throws when it fails.
    void runAsOwner(const std::string& program, const std::string& args) const;

    std::filesystem::path dir_;
    std::string binDir_;
    std::string asOwner_;  // "" or the setpriv prefix that drops root
    bool started_ = false;
    int databases_ = 0;
};

}  // namespace pv::server::test
