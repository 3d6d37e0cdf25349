/*
 * Runs one PostgreSQL server per test process in a private temporary folder and hands out fresh
 * databases on it. The constructor finds initdb and prepares the folder, handing it to the nobody
 * user when running as root. It then runs initdb and `pg_ctl start` through `runAsOwner`, and the
 * destructor stops the server and deletes the folder. `createDatabase` connects with libpq over
 * the Unix socket in that folder and issues CREATE DATABASE under a numbered name.
 */
#include "tests/server/support/postgres_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pv::server::test {
namespace fs = std::filesystem;
namespace {

// Returns the command's standard output with trailing newlines and spaces stripped; the result is
// empty when popen fails or the command prints nothing.
std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string findBinDir()
{
    // Uses pg_config's answer only if initdb really exists there; otherwise it takes the first
    // versioned folder under /usr/lib/postgresql that has one, in directory iteration order.
    const std::string fromConfig = commandOutput("pg_config --bindir 2>/dev/null");
    if (!fromConfig.empty() && fs::exists(fs::path(fromConfig) / "initdb")) return fromConfig;
    if (fs::exists("/usr/lib/postgresql")) {
        for (const auto& version : fs::directory_iterator("/usr/lib/postgresql"))
            if (fs::exists(version.path() / "bin" / "initdb")) return (version.path() / "bin").string();
    }
    throw std::runtime_error("PostgreSQL is not installed (initdb not found): install the postgresql package");
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

PostgresCluster& PostgresCluster::shared()
{
    // A function-local static: it is built on the first call and destroyed at process exit, which
    // is when the server is stopped; if the constructor throws, the next call tries again.
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster()
    : dir_(fs::temp_directory_path() / ("pv-pg-" + std::to_string(::getpid()))), binDir_(findBinDir())
{
    // Clears anything left behind by an earlier process that had the same pid.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // PostgreSQL will not run as root, so under root the folder is given to nobody and every
    // program is prefixed with setpriv to drop to that user.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) throw std::runtime_error("no user \"nobody\" to run PostgreSQL as");
        if (::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + dir_.string() + " to nobody");
        asOwner_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                   " --clear-groups -- ";
    }
    fs::permissions(dir_, fs::perms::owner_all);
    const std::string data = (dir_ / "data").string();
    // Trust authentication for the user peraview lets `createDatabase` connect without a password.
    runAsOwner("initdb", "-D " + data + " -U peraview -A trust -E UTF8 --no-locale --no-sync");
    // -w waits up to 60 seconds for the server to start; an empty listen_addresses disables TCP,
    // so the server is reachable only through the socket that -k places in `dir_`.
    runAsOwner("pg_ctl", "-D " + data + " -l " + (dir_ / "server.log").string() + " -w -t 60 -o \"-k " + dir_.string() +
                             " -c listen_addresses='' -c fsync=off -c full_page_writes=off\" start");
    started_ = true;
}

PostgresCluster::~PostgresCluster()
{
    if (started_) {
        try {
            // Immediate mode skips a clean shutdown, and any failure is swallowed because a
            // destructor must not throw.
            runAsOwner("pg_ctl", "-D " + (dir_ / "data").string() + " -m immediate -w stop");
        } catch (const std::exception&) {
        }
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void PostgresCluster::runAsOwner(const std::string& program, const std::string& args) const
{
    const fs::path log = dir_ / (program + ".out");
    // Output of each program goes to <program>.out in `dir_`, which the error message reads back.
    const std::string command =
        "cd / && " + asOwner_ + binDir_ + "/" + program + " " + args + " > " + log.string() + " 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(program + " failed: " + fileText(log) + fileText(dir_ / "server.log"));
}

std::string PostgresCluster::createDatabase()
{
    // Databases are named pvtest_1, pvtest_2 and so on, in call order.
    const std::string name = "pvtest_" + std::to_string(++databases_);
    // Connects to the postgres maintenance database, with the socket folder given as the host.
    const std::string base = "postgresql://peraview@/postgres?host=" + dir_.string();
    PGconn* c = PQconnectdb(base.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach the test cluster: " + why);
    }
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The error text is read before PQfinish, because it belongs to the connection that is about
    // to be freed.
    const std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
    // The URL points at the new database through the same socket folder.
    return "postgresql://peraview@/" + name + "?host=" + dir_.string();
}

}  // namespace pv::server::test
