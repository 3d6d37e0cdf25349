// Load of the signaling service. Starts peraview-server (plain, 127.0.0.1, throwaway database),
// opens N WebSocket clients and registers them all, pairs them (controller, host), then runs
// connect -> incoming -> answer round trips at a fixed rate for a fixed time. Prints the connections
// held, the messages per second, the round-trip latency (p50/p99) and the server's peak RSS.
#include "app/util/json.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string server = PV_SERVER_BINARY;
    int clients = 10000;
    double rate = 500;    // round trips per second
    double seconds = 20;  // measuring time
    int inFlightConnects = 256;
};

struct Stats {
    std::uint64_t framesIn = 0, framesOut = 0;
    std::vector<double> rttMs;
    int registered = 0, failed = 0;
    bool measuring = false;
};

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(net::io_context& ioc, Stats& stats, int index) : ws_(ioc), stats_(stats), index_(index) {}

    std::function<void()> onRegistered;
    std::function<void(const std::string& req)> onAnswer;  // controller side
    std::string id;

    void start(const tcp::endpoint& endpoint, const std::string& host)
    {
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
        beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this(), host](beast::error_code ec) {
            if (ec) return self->fail();
            beast::get_lowest_layer(self->ws_).expires_never();
            self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->ws_.async_handshake(host, "/v1/ws", [self](beast::error_code ec2) {
                if (ec2) return self->fail();
                self->send(pv::Json{
                    {"t", "register"},
                    {"pubkey", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
                    {"device_token", nullptr},
                    {"device", {{"name", "load " + std::to_string(self->index_)}, {"platform", "linux"}}},
                    {"accepts_incoming", true},
                    {"trusted",
                     false}}.dump());
                self->read();
            });
        });
    }

    void send(std::string text)
    {
        if (closed_) return;
        queue_.push_back(std::move(text));
        if (queue_.size() == 1) write();
    }

    void ping() { send(R"({"t":"ping"})"); }
    bool closed() const { return closed_; }

private:
    void write()
    {
        ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->fail();
            if (self->stats_.measuring) ++self->stats_.framesOut;
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->write();
        });
    }

    void read()
    {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->fail();
            if (self->stats_.measuring) ++self->stats_.framesIn;
            self->handle(beast::buffers_to_string(self->buffer_.data()));
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void handle(const std::string& text)
    {
        const pv::Json m = pv::Json::parse(text);
        const std::string type = m.value("t", "");
        if (type == "registered") {
            const bool first = id.empty();
            id = m.value("pv_id", "");
            if (first && onRegistered) onRegistered();
        } else if (type == "incoming") {
            send(pv::Json{{"t", "answer"},
                          {"req", m["req"]},
                          {"accepted", false},
                          {"rights", pv::Json::array()},
                          {"reason", "busy"}}
                     .dump());
        } else if ((type == "answer" || type == "error") && m.contains("req") && m["req"].is_string() && onAnswer) {
            onAnswer(m["req"].get<std::string>());
        }
    }

    void fail()
    {
        if (closed_) return;
        closed_ = true;
        if (id.empty()) ++stats_.failed;
        if (onRegistered && id.empty()) onRegistered();  // done as well, so the start-up finishes
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    Stats& stats_;
    int index_;
    bool closed_ = false;
};

void raiseDescriptorLimit(int wanted)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(wanted))
        std::cerr << "warning: open-file limit " << limit.rlim_cur << " is below " << wanted << "\n";
}

struct ServerProcess {
    pid_t pid = -1;
    std::string url;
    unsigned short port = 0;
};

ServerProcess startServer(const Options& o, const std::filesystem::path& dir)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string db = (dir / "pv.db").string();
    const std::string log = (dir / "server.log").string();
    ServerProcess s;
    s.pid = ::fork();
    if (s.pid == 0) {
        ::dup2(fds[1], 1);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::close(fds[0]);
        ::execl(o.server.c_str(), o.server.c_str(), "--plain", "--listen", "127.0.0.1:0", "--db", db.c_str(),
                "--log-level", "warn", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    while (out.find("listening on ") == std::string::npos ||
           out.find('\n', out.find("listening on ")) == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) throw std::runtime_error("server did not start");
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("server exited; see " + log);
        out.append(buf, static_cast<std::size_t>(n));
    }
    const auto at = out.find("listening on ") + 13;
    s.url = out.substr(at, out.find('\n', at) - at);
    const auto colon = s.url.rfind(':');
    s.port = static_cast<unsigned short>(std::stoi(s.url.substr(colon + 1)));
    return s;
}

long peakRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--clients")
            o.clients = std::stoi(next());
        else if (a == "--rate")
            o.rate = std::stod(next());
        else if (a == "--seconds")
            o.seconds = std::stod(next());
        else if (a == "--server")
            o.server = next();
        else {
            std::cout << "signaling_load [--clients N (10000)] [--rate ROUND_TRIPS_PER_S (500)] [--seconds S (20)]"
                         " [--server PATH]\n";
            std::exit(a == "--help" ? 0 : 2);
        }
    }
    o.clients = std::max(2, o.clients - o.clients % 2);
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    raiseDescriptorLimit(o.clients + 256);
    const auto dir = std::filesystem::temp_directory_path() / ("pv-signaling-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const ServerProcess server = startServer(o, dir);
    std::cout << "server " << server.url << " (pid " << server.pid << ")\n";

    net::io_context ioc(1);
    Stats stats;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), server.port);
    std::vector<std::shared_ptr<Client>> clients;
    int started = 0, done = 0;
    const auto t0 = Clock::now();

    // Open and register every client, a bounded number at a time.
    std::function<void()> startNext = [&] {
        while (started < o.clients && started - done < o.inFlightConnects) {
            auto c = std::make_shared<Client>(ioc, stats, started);
            c->onRegistered = [&, c] {
                ++done;
                if (!c->id.empty()) ++stats.registered;
                c->onRegistered = nullptr;
                startNext();
            };
            clients.push_back(c);
            c->start(endpoint, "127.0.0.1");
            ++started;
        }
    };
    startNext();
    while (done < o.clients && Clock::now() - t0 < std::chrono::minutes(5)) ioc.run_for(std::chrono::milliseconds(50));
    const double setupSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::cout << "registered " << stats.registered << " of " << o.clients << " clients in " << setupSeconds << " s ("
              << stats.failed << " failed)\n";

    // Round trips: controller 2i asks host 2i+1; the host refuses at once; the controller times the answer.
    std::unordered_map<std::string, Clock::time_point> pending;
    std::uint64_t sent = 0, answered = 0, nextReq = 0;
    const std::size_t pairs = clients.size() / 2;
    for (std::size_t p = 0; p < pairs; ++p) {
        clients[2 * p]->onAnswer = [&](const std::string& req) {
            const auto it = pending.find(req);
            if (it == pending.end()) return;
            if (stats.measuring)
                stats.rttMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
            ++answered;
            pending.erase(it);
        };
    }

    stats.measuring = true;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    auto lastPing = start;
    std::size_t nextPair = 0;
    while (Clock::now() < end) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<std::uint64_t>(elapsed * o.rate);
        while (sent < due) {
            auto& controller = clients[2 * nextPair];
            auto& host = clients[2 * nextPair + 1];
            nextPair = (nextPair + 1) % pairs;
            if (controller->closed() || host->closed() || host->id.empty()) continue;
            const std::string req = "load-" + std::to_string(++nextReq);
            pending[req] = Clock::now();
            controller->send(pv::Json{{"t", "connect"},
                                      {"req", req},
                                      {"host_id", host->id},
                                      {"from", {{"name", "load"}}},
                                      {"rights", {"control"}},
                                      {"auth", {{"kind", "session"}, {"nonce", ""}, {"proof", ""}}}}
                                 .dump());
            ++sent;
        }
        // Keep-alive as the application does (every 20 s).
        if (Clock::now() - lastPing > std::chrono::seconds(20)) {
            for (auto& c : clients) c->ping();
            lastPing = Clock::now();
        }
        ioc.run_for(std::chrono::milliseconds(2));
    }
    const auto drainUntil = Clock::now() + std::chrono::seconds(2);
    while (!pending.empty() && Clock::now() < drainUntil) ioc.run_for(std::chrono::milliseconds(10));
    stats.measuring = false;
    const double measured = std::chrono::duration<double>(Clock::now() - start).count();

    int held = 0;
    for (auto& c : clients) held += c->closed() ? 0 : 1;
    const long rss = peakRssKiB(server.pid);

    std::printf("connections held:     %d of %d\n", held, o.clients);
    std::printf("round trips:          %llu sent, %llu answered (%.0f/s)\n", static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(answered), static_cast<double>(answered) / measured);
    std::printf("messages/s:           %.0f (client frames in + out)\n",
                static_cast<double>(stats.framesIn + stats.framesOut) / measured);
    std::printf("round trip p50/p99:   %.2f ms / %.2f ms\n", percentile(stats.rttMs, 0.50),
                percentile(stats.rttMs, 0.99));
    std::printf("server peak RSS:      %.1f MiB\n", static_cast<double>(rss) / 1024.0);

    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);
    clients.clear();
    std::filesystem::remove_all(dir);
    return held == o.clients && answered == sent ? 0 : 1;
}
