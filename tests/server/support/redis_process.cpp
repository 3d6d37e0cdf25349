/*
 * Starts a private redis-server child on loopback and treats it as ready once it answers PING. The
 * constructor picks a free port, then forks and execs redis-server with its output sent to a log
 * in the given folder. It polls for PONG for up to ten seconds; a child that dies early, as when
 * the port was taken, leads to another port, for up to three tries. The destructor kills the child
 * and reaps it.
 */
#include "tests/server/support/redis_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pv::server::test {
namespace {

// Sends a raw PING and checks that the reply begins with +PONG; the one-second receive timeout
// keeps a silent listener from stalling the poll.
bool answersPing(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const char ping[] = "PING\r\n";
        char buf[16] = {};
        timeval tv{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ok = ::write(fd, ping, sizeof ping - 1) == sizeof ping - 1 && ::read(fd, buf, sizeof buf - 1) > 0 &&
             std::strncmp(buf, "+PONG", 5) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

// Binding to port 0 lets the kernel choose; the socket is then closed, so another process may take
// the port before the caller binds it.
unsigned short freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

RedisProcess::RedisProcess(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    // `pid_` stays -1 until a child answers, which ends the loop before the third try.
    for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
        port_ = freeLoopbackPort();
        const std::string port = std::to_string(port_);
        const std::string log = (dir / "redis.log").string();
        const pid_t pid = ::fork();
        // In the child, stdout and stderr go to the log and redis-server runs with no snapshots
        // and no append-only file. Exit code 127 after a failed exec tells the parent the program
        // is absent.
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("redis-server", "redis-server", "--bind", "127.0.0.1", "--port", port.c_str(), "--save", "",
                     "--appendonly", "no", "--dir", dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (answersPing(port_)) {
                pid_ = pid;
                break;
            }
            int status = 0;
            // WNOHANG checks, without blocking, whether the child has already exited.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                    throw std::runtime_error("redis-server is not installed: install the redis-server package");
                break;  // the port was taken meanwhile: try another
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A child that exited or never answered within the deadline is killed and reaped, so no
        // zombie is left before the next try.
        if (pid_ < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Reached after three failed tries.
    if (pid_ < 0) throw std::runtime_error("redis-server did not start");
}

RedisProcess::~RedisProcess()
{
    // `pid_` is positive only for a child that answered PING.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace pv::server::test
