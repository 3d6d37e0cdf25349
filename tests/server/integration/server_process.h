#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pv::server {

// The real peraview-server binary, started on 127.0.0.1 with a free port ("--listen 127.0.0.1:0").
// The URL and the CA path are read from its standard output; its log goes to a file in `dir`.
class ServerProcess final {
public:
    // `args` come after "--db <dir>/pv.db" (unless they name their own --db) and "--listen
    // 127.0.0.1:0" (unless they name their own --listen, e.g. to come back on the same port); waits
    // until it listens.
    ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args);
    ~ServerProcess();  // kills it if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& wsUrl() const { return url_; }
    unsigned short port() const { return port_; }
    bool tls() const { return url_.rfind("wss://", 0) == 0; }
    const std::string& caFile() const { return caFile_; }
    pid_t pid() const { return pid_; }

    // Sends the signal and waits (at most 10 s) for the exit; the exit code, or -1.
    int stop(int signal);
    std::string logText() const;

    // Runs the binary with these arguments to completion: exit code and everything it printed.
    static std::pair<int, std::string> runToExit(const std::vector<std::string>& args);

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string url_, caFile_;
    unsigned short port_ = 0;
};

}  // namespace pv::server
