/*
 * Starts the server binary as a child process with its standard output on a pipe and its standard
 * error appended to server.log, then reads output lines until one announces the listening URL,
 * also picking up a CA certificate path if one is printed. The constructor adds --db and --listen
 * when the caller gave none, so an instance started without them gets a database in dir and a
 * loopback address whose port the system chooses. stop signals the child and polls for its exit
 * status, and the destructor kills with SIGKILL and reaps a child that stop did not collect.
 * runToExit runs the binary to completion for command-line checks, with both output streams
 * merged.
 */
#include "tests/server/integration/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pv::server {
namespace {

// argv[0] is PV_SERVER_BINARY, followed by the arguments and a terminating null. In the child the
// given descriptors become stdout and stderr; the dup2 copies survive execv even though the
// originals are close-on-exec, and exit status 127 marks a failed execv.
pid_t spawn(const std::vector<std::string>& args, int outFd, int errFd)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(PV_SERVER_BINARY));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execv(PV_SERVER_BINARY, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Polls with WNOHANG every 10 ms. Returns the exit code, -1 if the child ended without a normal
// exit (for example by a signal), or -2 on timeout, in which case the child is left unreaped.
int waitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dir, std::vector<std::string> args) : log_(dir / "server.log")
{
    std::filesystem::create_directories(dir);
    if (std::find(args.begin(), args.end(), "--db") == args.end())
        args.insert(args.begin(), {"--db", (dir / "pv.db").string()});
    if (std::find(args.begin(), args.end(), "--listen") == args.end())
        args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    int pipeFds[2];
    // O_CLOEXEC keeps the read end out of the child, so only the child holds the write end once
    // the parent closes its copy and read then returns 0 when the child closes its output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int errFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = spawn(args, pipeFds[1], errFd);
    ::close(pipeFds[1]);
    ::close(errFd);
    out_ = pipeFds[0];

    std::string pending;
    // One 30 second deadline covers the whole start-up; each poll waits only for the time that is
    // left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (url_.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("server did not start: " + logText());
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        // End of file or a read error before the URL appears means the server quit; the log is put
        // into the exception text to show why.
        if (n <= 0) throw std::runtime_error("server exited: " + logText());
        pending.append(buf, static_cast<std::size_t>(n));
        // Output can arrive split across reads, so pending keeps the unfinished tail until its
        // newline arrives.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("CA certificate: ", 0) == 0) caFile_ = line.substr(16);
            if (line.rfind("listening on ", 0) == 0) url_ = line.substr(13);
        }
    }
    // The port is parsed from after the last colon, 40123 in that example.
    const auto colon = url_.rfind(':');
    port_ = static_cast<unsigned short>(std::stoi(url_.substr(colon + 1)));
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

int ServerProcess::stop(int signal)
{
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    const int code = waitExit(pid_, std::chrono::seconds(10));
    // pid_ is cleared only once the child is reaped; after a -2 timeout it stays set, so the
    // destructor still kills the process.
    if (code != -2) pid_ = -1;
    return code;
}

std::string ServerProcess::logText() const
{
    // Rereads the whole file on each call, so the text includes everything logged up to now.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::pair<int, std::string> ServerProcess::runToExit(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // One write end serves as both stdout and stderr, so runToExit returns the two streams
    // interleaved in the order they were written.
    const pid_t pid = spawn(args, pipeFds[1], pipeFds[1]);
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    // Reads until end of file, which arrives only after the child closes its output, and only then
    // waits for the exit code.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    return {waitExit(pid, std::chrono::seconds(10)), out};
}

}  // namespace pv::server
