// Load of the account service. Starts peraview-server (plain, 127.0.0.1, throwaway database, the
// default Argon2id cost unless told otherwise), creates one account with a filled address book,
// then measures:
//   1. sign-ins per second (POST /v1/auth/login with the right password) from a few parallel
//      clients: this is the cost of the password hash;
//   2. GET /v1/contacts from many parallel clients on keep-alive connections: requests per second
//      and the latency p50/p99.
// build/bench/account_load --help
#include "app/util/json.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// The defaults match the usage text; serverArgs go after the fixed server flags.
struct Options {
    // PV_SERVER_BINARY is a macro the build must define; --server overrides it.
    std::string server = PV_SERVER_BINARY;
    int loginClients = 4;
    double loginSeconds = 10;
    int clients = 200;
    double seconds = 15;
    int contacts = 50;
    std::vector<std::string> serverArgs;
};

struct ServerProcess {
    pid_t pid = -1;
    // The port is read back from the server's startup output, since the server is told to listen
    // on port 0.
    unsigned short port = 0;
};

// Forks the server with stdout on a pipe and stderr in server.log. It then reads the pipe until a
// whole "listening on" line has arrived and takes the port after that line's last colon.
ServerProcess startServer(const Options& o, const std::filesystem::path& dir)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string db = (dir / "pv.db").string();
    const std::string log = (dir / "server.log").string();
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    std::vector<std::string> args = {o.server, "--plain", "--listen", "127.0.0.1:0", "--db", db, "--log-level", "warn"};
    args.insert(args.end(), o.serverArgs.begin(), o.serverArgs.end());
    ServerProcess s;
    s.pid = ::fork();
    if (s.pid == 0) {
        ::dup2(fds[1], 1);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::close(fds[0]);
        std::vector<char*> argv;
        // execv takes mutable char pointers ending in nullptr; args stays alive in the child for
        // the call.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(o.server.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    // Loops until both the marker and a newline after it are in the buffer, since one read may
    // stop mid-line.
    while (out.find("listening on ") == std::string::npos ||
           out.find('\n', out.find("listening on ")) == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        // Each wait is capped at 30 seconds, so a silent server ends the run.
        if (::poll(&p, 1, 30000) <= 0) throw std::runtime_error("server did not start");
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // read returns 0 when the child's stdout closes, which means it exited before listening.
        if (n <= 0) throw std::runtime_error("server exited; see " + log);
        out.append(buf, static_cast<std::size_t>(n));
    }
    // 13 is the length of "listening on ".
    const auto at = out.find("listening on ") + 13;
    const std::string url = out.substr(at, out.find('\n', at) - at);
    // A line ending in ":43817" gives port 43817.
    s.port = static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));
    return s;
}

// VmHWM in /proc/<pid>/status is the peak resident set in kB. stol skips the spaces after the
// label and stops at " kB". Gives -1 when the line is not found.
long peakRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// One keep-alive connection making requests one after another.
class Connection {
public:
    // Each connection has its own io_context and makes blocking calls, so one thread owns it with
    // nothing shared.
    explicit Connection(unsigned short port) : socket_(ioc_)
    {
        socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // no_delay sends each small request at once instead of letting Nagle's algorithm hold it
        // back.
        socket_.set_option(tcp::no_delay(true));
    }

    std::pair<unsigned, pv::Json> call(http::verb method, const std::string& target, const std::string& token = "",
                                       const pv::Json& body = nullptr)
    {
        // 11 selects HTTP/1.1, which the keep-alive connection relies on.
        http::request<http::string_body> req(method, target, 11);
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
        // A null body, the default, sends the request without a body.
        if (!body.is_null()) req.body() = body.dump();
        req.keep_alive(true);
        req.prepare_payload();
        http::write(socket_, req);
        http::response<http::string_body> res;
        // buffer_ persists between calls, so bytes read past one response stay available for the
        // next.
        http::read(socket_, buffer_, res);
        // Parsing without exceptions turns a non-JSON body into a discarded value instead of
        // throwing.
        return {res.result_int(), res.body().empty() ? pv::Json() : pv::Json::parse(res.body(), nullptr, false)};
    }

private:
    net::io_context ioc_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

// Sorts in place and takes index p·n, clamped to the last element: 200 values at 0.99 give index
// 198, and 4 values at 0.5 give index 2.
double percentile(std::vector<double>& values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Runs `clients` threads, each calling `step` on its own connection until the time is up; the
// latencies in milliseconds and the number of failed calls.
template <class Step>
std::pair<std::vector<double>, int> run(unsigned short port, int clients, double seconds, Step step)
{
    std::mutex mutex;
    std::vector<double> all;
    std::atomic<int> failures{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            // Latencies are gathered per thread and merged once under the mutex, so the timed loop
            // never locks.
            std::vector<double> mine;
            try {
                Connection c(port);
                while (Clock::now() < end) {
                    const auto start = Clock::now();
                    if (!step(c)) ++failures;
                    // Failed calls are timed too, so the latency lists include them.
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                }
            } catch (const std::exception& e) {
                // A thrown call ends that client's loop; latencies gathered before it are still
                // merged, since mine lives outside the try.
                ++failures;
            }
            std::lock_guard lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    for (auto& t : threads) t.join();
    return {all, failures.load()};
}

void usage()
{
    std::cout << "account_load [--login-clients N] [--login-seconds S] [--clients N] [--seconds S] [--contacts K]\n"
                 "             [--server PATH] [-- server options...]\n"
                 "Defaults: 4 sign-in clients for 10 s, then 200 clients reading the contacts for 15 s,\n"
                 "50 contacts. Server options go after \"--\" (e.g. -- --argon2-memory 19456 --api-threads 4).\n";
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--login-clients")
            o.loginClients = std::stoi(next());
        else if (a == "--login-seconds")
            o.loginSeconds = std::stod(next());
        else if (a == "--clients")
            o.clients = std::stoi(next());
        else if (a == "--seconds")
            o.seconds = std::stod(next());
        else if (a == "--contacts")
            o.contacts = std::stoi(next());
        else if (a == "--server")
            o.server = next();
        else if (a == "--") {
            // Everything after "--" goes to the server unchanged.
            o.serverArgs.assign(argv + i + 1, argv + argc);
            break;
        } else {
            usage();
            // --help exits with 0; any other unknown argument prints the usage and exits with 2.
            return a == "--help" ? 0 : 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);

    // The directory name includes this process id, so concurrent runs each get their own database
    // and log.
    const auto dir = std::filesystem::temp_directory_path() / ("pv-account-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const ServerProcess server = startServer(o, dir);
    int code = 0;
    try {
        const pv::Json credentials = {{"email", "load@example.test"}, {"password", "correct horse battery"}};
        Connection setup(server.port);
        // Registration must answer 201, and its body carries the access token used for every later
        // contact call.
        const auto [status, created] = setup.call(http::verb::post, "/v1/auth/register", "", credentials);
        if (status != 201) throw std::runtime_error("register: " + std::to_string(status));
        const std::string token = created["access_token"];
        for (int i = 0; i < o.contacts; ++i) {
            const pv::Json contact = {
                {"pv_id", std::to_string(100000000 + i)}, {"name", "Contact " + std::to_string(i)}, {"tags", {"load"}}};
            if (setup.call(http::verb::post, "/v1/contacts", token, contact).first != 201)
                throw std::runtime_error("contact");
        }

        auto [logins, loginFailures] = run(server.port, o.loginClients, o.loginSeconds, [&](Connection& c) {
            return c.call(http::verb::post, "/v1/auth/login", "", credentials).first == 200;
        });
        // The rate counts completed calls, failed ones included, over the nominal duration.
        const double loginRate = static_cast<double>(logins.size()) / o.loginSeconds;
        std::printf("sign-ins: %d clients, %.0f s: %zu done, %.1f/s, p50 %.0f ms, p99 %.0f ms, %d failed\n",
                    o.loginClients, o.loginSeconds, logins.size(), loginRate, percentile(logins, 0.5),
                    percentile(logins, 0.99), loginFailures);

        auto [reads, readFailures] = run(server.port, o.clients, o.seconds, [&](Connection& c) {
            const auto [s, body] = c.call(http::verb::get, "/v1/contacts", token);
            // A read counts as good only when it returns every contact created above.
            return s == 200 && body["items"].size() == static_cast<std::size_t>(o.contacts);
        });
        std::printf("contacts GET: %d clients, %.0f s: %zu done, %.0f/s, p50 %.2f ms, p99 %.2f ms, %d failed\n",
                    o.clients, o.seconds, reads.size(), static_cast<double>(reads.size()) / o.seconds,
                    percentile(reads, 0.5), percentile(reads, 0.99), readFailures);
        // A -1 from peakRssKiB prints as 0.
        std::printf("server peak RSS: %ld MiB\n", peakRssKiB(server.pid) / 1024);
    } catch (const std::exception& e) {
        std::cerr << "account_load: " << e.what() << "\n";
        code = 1;
    }
    ::kill(server.pid, SIGTERM);
    ::waitpid(server.pid, nullptr, 0);
    // The server is stopped and reaped before the temporary directory is removed, whether the run
    // succeeded or a failure was caught.
    std::filesystem::remove_all(dir);
    return code;
}
