// Load of the signaling service. Starts peraview-server (plain, 127.0.0.1, throwaway database) as
// one node on SQLite, or as two nodes sharing a throwaway PostgreSQL and redis-server (--nodes 2),
// opens N WebSocket clients and registers them all, pairs them (controller, host; with two nodes
// the controller is on the first and the host on the second), then runs connect -> incoming ->
// answer round trips at a fixed rate for a fixed time. Prints the registrations per second, the
// connections held, the messages per second, the round-trip latency (p50/p99), the server's CPU
// per 1,000 round trips and its memory per connection. With --baseline node it then runs the same
// load against a minimal Node "ws" relay (bench/node_relay, after bench/node_relay/install) and
// prints both side by side. --sources K spreads the clients over 127.0.0.2 ... 127.0.0.(K+1), to
// hold more connections than one source address has ports.
#include "app/util/json.h"
#include "tests/server/support/postgres_cluster.h"
#include "tests/server/support/redis_process.h"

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
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Drives thousands of asynchronous WebSocket clients from one single-threaded io_context against
// child server processes that it forks and reads through /proc. Every Client shares one Stats,
// whose measuring flag limits the frame counters and latency samples to the timed window. runLoad
// first registers the clients with a bounded number of connects in flight, then paces connect
// requests from even clients to odd ones and matches each reply to its request by the req string.
// main parses the options and spawns and stops the server nodes, and the optional relay, around
// each runLoad call. It exits 1 unless every client stayed connected and every request sent was
// answered.
struct Options {
    std::string server = PV_SERVER_BINARY;
    int clients = 10000;
    double rate = 500;    // round trips per second
    double seconds = 20;  // measuring time
    // Upper bound on clients started but not yet registered or failed; startNext keeps started -
    // done below it.
    int inFlightConnects = 256;
    int nodes = 1;
    int sources = 0;  // 0: 127.0.0.1 only
    // Only the value "node" is acted on; any other value runs no baseline.
    std::string baseline;
    std::vector<std::string> serverArgs;  // after --
};

// Shared by every Client of one runLoad call. registered counts clients that received a pv_id, and
// failed counts clients that closed before receiving one.
struct Stats {
    std::uint64_t framesIn = 0, framesOut = 0;
    // One sample per answered connect while measuring, in milliseconds from the moment the request
    // was queued.
    std::vector<double> rttMs;
    int registered = 0, failed = 0;
    bool measuring = false;
};

// Every async callback captures shared_from_this, so a client lives as long as an operation is
// pending; it must already be owned by a shared_ptr when start is called.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(net::io_context& ioc, Stats& stats, int index) : ws_(ioc), stats_(stats), index_(index) {}

    // Called once per client, on its first "registered" message or on a failure before one;
    // runLoad's handler clears it after running.
    std::function<void()> onRegistered;
    std::function<void(const std::string& req)> onAnswer;  // controller side
    // The pv_id from the latest "registered" message; empty until then, and the round-trip loop
    // skips hosts whose id is still empty.
    std::string id;

    void start(const tcp::endpoint& endpoint, const std::string& host, const std::string& source = {})
    {
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
        if (!source.empty()) {
            beast::error_code ec;
            auto& socket = beast::get_lowest_layer(ws_).socket();
            socket.open(tcp::v4(), ec);
            // Port 0 lets the kernel pick an ephemeral port from the chosen source address, which
            // is how --sources adds ports beyond those of one address.
            if (!ec) socket.bind(tcp::endpoint(net::ip::make_address(source), 0), ec);
            // An open or bind error counts as a failed client, just like a failed connect.
            if (ec) return fail();
        }
        beast::get_lowest_layer(ws_).async_connect(endpoint, [self = shared_from_this(), host](beast::error_code ec) {
            if (ec) return self->fail();
            beast::get_lowest_layer(self->ws_).expires_never();
            self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->ws_.async_handshake(host, "/v1/ws", [self](beast::error_code ec2) {
                if (ec2) return self->fail();
                // The register message is queued before the first read is posted; the read loop
                // that starts next picks up the "registered" reply.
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

    // Beast allows only one async_write at a time, so messages wait in the queue. Only the send
    // that makes the queue non-empty starts write, and each write completion continues with the
    // next message. After the client has closed, messages are dropped.
    void send(std::string text)
    {
        if (closed_) return;
        queue_.push_back(std::move(text));
        if (queue_.size() == 1) write();
    }

    void ping() { send(R"({"t":"ping"})"); }
    bool closed() const { return closed_; }

private:
    // The front string stays in the queue until the write completes, because the buffer refers to
    // its storage; it is popped only in the handler.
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
            // Consuming the whole buffer after each message keeps the next read from appending to
            // the previous message's text.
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
            // A repeated "registered" updates id but does not call onRegistered again, so
            // runLoad's done count rises once per client.
            if (first && onRegistered) onRegistered();
        } else if (type == "incoming") {
            // Every client refuses an incoming request at once with "busy", so the hosts keep no
            // state between round trips.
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

    // Idempotent through closed_. It only marks the client closed so that later sends are dropped.
    // Failures after registration are not counted in failed; they only lower the held count.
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

// Raises the soft limit to min(hard limit, wanted) and reads it back. For example, 10,000 clients
// ask for 10,256; with a hard limit of 4,096 the soft limit becomes 4,096 and the warning is
// printed.
void raiseDescriptorLimit(int wanted)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(wanted))
        std::cerr << "warning: open-file limit " << limit.rlim_cur << " is below " << wanted
                  << " (the hard limit of this machine); fewer clients can connect\n";
}

// url is the text after "listening on " up to the end of that line; port is parsed from after its
// last colon.
struct ServerProcess {
    pid_t pid = -1;
    std::string url;
    unsigned short port = 0;
};

// Runs `argv` with its output in `log` and waits for its "listening on <url>" line.
ServerProcess spawnServer(const std::vector<std::string>& argv, const std::filesystem::path& log)
{
    // The pipe carries only the child's stdout, where the announcement is expected; stderr goes to
    // the log file.
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    ServerProcess s;
    s.pid = ::fork();
    // In the child, stdout is redirected to the pipe and stderr to the log before exec; exit code
    // 127 marks a failed execvp.
    if (s.pid == 0) {
        ::dup2(fds[1], 1);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::close(fds[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The loop reads until both "listening on " and a newline after it have arrived, since the
    // line may come split across several reads.
    std::string out;
    char buf[256];
    while (out.find("listening on ") == std::string::npos ||
           out.find('\n', out.find("listening on ")) == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        // Each poll waits up to 30 s for more output; a timeout or a poll error throws.
        if (::poll(&p, 1, 30000) <= 0) throw std::runtime_error("server did not start; see " + log.string());
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End of file means the child exited or closed stdout before announcing its address.
        if (n <= 0) throw std::runtime_error("server exited; see " + log.string());
        out.append(buf, static_cast<std::size_t>(n));
    }
    // 13 is the length of "listening on ".
    const auto at = out.find("listening on ") + 13;
    s.url = out.substr(at, out.find('\n', at) - at);
    // rfind takes the last colon, so a colon earlier in the url does not matter; a url ending in
    // ":40123" yields port 40123.
    const auto colon = s.url.rfind(':');
    s.port = static_cast<unsigned short>(std::stoi(s.url.substr(colon + 1)));
    return s;
}

// Returns the number after the field name on the first line that starts with it, in the kB units
// the kernel prints; stol skips the leading spaces and stops at " kB". Returns -1 if no line
// matches.
long statusKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

struct Cpu {
    double user = 0, system = 0;
    double total() const { return user + system; }
};

// User and system CPU seconds of a process so far.
Cpu cpuOf(pid_t pid)
{
    // Parsing starts after the last ')' because the command name may itself contain spaces or
    // parentheses; +2 skips ") ". Fields count from 3 (the state), so utime is field 14 and stime
    // field 15, both in clock ticks. For example, 250 ticks at 100 ticks per second is 2.5 s.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stod(f);
        if (i == 15) stime = std::stod(f);
    }
    const auto tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return Cpu{utime / tick, stime / tick};
}

// v is taken by value so the caller's samples are not reordered. The index is p*(n-1) rounded to
// nearest: with 200 samples, p=0.5 gives 99.5+0.5, which is index 100. An empty vector yields 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

struct Result {
    // held counts clients that never failed, as seen at the end of the run.
    int clients = 0, registered = 0, held = 0;
    double registrationsPerSecond = 0;
    std::uint64_t sent = 0, answered = 0;
    double roundTripsPerSecond = 0, messagesPerSecond = 0, p50 = 0, p99 = 0;
    double cpuPerThousand = 0;  // server CPU seconds per 1,000 round trips (all nodes)
    double registrationCpuPerThousand = 0;  // server CPU seconds per 1,000 registrations (all nodes)
    double registrationUserPerThousand = 0;  // the user-space part of it
    double userPerThousand = 0;              // user-space CPU seconds per 1,000 round trips
    double rssMiB = 0, kibPerConnection = 0;
};

// Registers every client on the servers (client i on server i % n), then runs the round trips.
Result runLoad(const Options& o, const std::vector<ServerProcess>& servers)
{
    // With a concurrency hint of 1 and handlers run only inside this function's run_for calls, the
    // shared counters, maps and callbacks are touched from one thread and need no locking.
    net::io_context ioc(1);
    Stats stats;
    std::vector<tcp::endpoint> endpoints;
    for (const auto& s : servers) endpoints.emplace_back(net::ip::make_address("127.0.0.1"), s.port);
    long rssBefore = 0;
    // RSS summed before any client connects; kibPerConnection is the growth over this.
    for (const auto& s : servers) rssBefore += statusKiB(s.pid, "VmRSS:");

    // The load client shares the machine's cores: the rate it reaches is bound by it too, so the
    // server's own CPU per registration is the figure to compare.
    auto serversCpu = [&servers] {
        Cpu sum;
        for (const auto& s : servers) {
            const Cpu c = cpuOf(s.pid);
            sum.user += c.user;
            sum.system += c.system;
        }
        return sum;
    };
    // CPU snapshot before the first connect, so the registration figures cover only the start-up
    // phase.
    const Cpu registrationCpuBefore = serversCpu();
    std::vector<std::shared_ptr<Client>> clients;
    int started = 0, done = 0;
    const auto t0 = Clock::now();
    // Starts clients until inFlightConnects are outstanding; each registration or failure calls
    // startNext again to top the number back up.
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
            const std::string source =
                o.sources > 0 ? "127.0.0." + std::to_string(2 + started % o.sources) : std::string();
            // With two nodes, the even clients (controllers) land on the first node and the odd
            // clients (hosts) on the second.
            c->start(endpoints[static_cast<std::size_t>(started) % endpoints.size()], "127.0.0.1", source);
            ++started;
        }
    };
    startNext();
    while (done < o.clients && Clock::now() - t0 < std::chrono::minutes(5)) ioc.run_for(std::chrono::milliseconds(50));
    // The set-up time includes the time spent on failed clients, and the wait above gives up after
    // 5 minutes even if not every client is done.
    const double setupSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    Result result;
    result.clients = o.clients;
    result.registered = stats.registered;
    result.registrationsPerSecond = static_cast<double>(stats.registered) / setupSeconds;
    double registrationUserPerThousand = 0;
    // Skipped when no client registered, which avoids a division by zero; the figures then stay 0.
    if (stats.registered > 0) {
        const Cpu after = serversCpu();
        result.registrationCpuPerThousand =
            (after.total() - registrationCpuBefore.total()) * 1000.0 / static_cast<double>(stats.registered);
        registrationUserPerThousand =
            (after.user - registrationCpuBefore.user) * 1000.0 / static_cast<double>(stats.registered);
    }
    result.registrationUserPerThousand = registrationUserPerThousand;
    // The system part is derived as the total minus the user part.
    std::printf("  registered %d of %d clients in %.2f s (%.0f/s, %d failed; server CPU %.3f s per 1,000: user %.3f s, "
                "system %.3f s)\n",
                stats.registered, o.clients, setupSeconds, result.registrationsPerSecond, stats.failed,
                result.registrationCpuPerThousand, registrationUserPerThousand,
                result.registrationCpuPerThousand - registrationUserPerThousand);

    // Round trips: controllers are the even clients, hosts the odd ones; each sweep over the
    // controllers pairs every controller with the next host over, so no controller asks the same
    // host twice within a minute (the service's connection limit). The host refuses at once; the
    // controller times the answer.
    std::unordered_map<std::string, Clock::time_point> pending;
    // nextReq runs across the whole call, so every req string, and so every pending key, is
    // unique.
    std::uint64_t sent = 0, answered = 0, nextReq = 0;
    // clients.size() is the number actually started; with an odd count, the last client takes no
    // part.
    const std::size_t pairs = clients.size() / 2;
    for (std::size_t p = 0; p < pairs; ++p) {
        // Only the controllers get onAnswer; a req that is not pending, for example one already
        // answered, is ignored.
        clients[2 * p]->onAnswer = [&](const std::string& req) {
            const auto it = pending.find(req);
            if (it == pending.end()) return;
            if (stats.measuring)
                stats.rttMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
            ++answered;
            pending.erase(it);
        };
    }

    // Taken after registration, so the per-round-trip CPU excludes the start-up phase.
    Cpu cpuBefore;
    for (const auto& s : servers) {
        const Cpu c = cpuOf(s.pid);
        cpuBefore.user += c.user;
        cpuBefore.system += c.system;
    }
    stats.measuring = true;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    auto lastPing = start;
    std::size_t nextPair = 0, sweep = 0;
    while (Clock::now() < end && pairs > 0) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // due is the total number of requests that should have been sent by now, so the inner loop
        // catches up in a burst after each run_for. For example, rate 500 and 1.003 s elapsed
        // gives 501.
        const auto due = static_cast<std::uint64_t>(elapsed * o.rate);
        while (sent < due) {
            auto& controller = clients[2 * nextPair];
            // In sweep s, controller p asks the host of pair (p+s) % pairs. For example, with 4
            // pairs in sweep 1, controller 0 asks client 3 and controller 3 asks client 1.
            auto& host = clients[2 * ((nextPair + sweep) % pairs) + 1];
            nextPair = (nextPair + 1) % pairs;
            if (nextPair == 0) ++sweep;
            // A skipped slot does not raise sent, so the next pair takes it.
            if (controller->closed() || host->closed() || host->id.empty()) continue;
            const std::string req = "load-" + std::to_string(++nextReq);
            // The timestamp is taken before the message is queued, so the latency includes any
            // client-side write queueing.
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
            // Pings go through send, so they count in framesOut once written, inside the timed
            // window.
            for (auto& c : clients) c->ping();
            lastPing = Clock::now();
        }
        // The 2 ms step bounds how late a paced request can be sent.
        ioc.run_for(std::chrono::milliseconds(2));
    }
    // After the window closes, answers still pending get up to 2 s more; measuring stays on, so
    // their latencies are still recorded.
    const auto drainUntil = Clock::now() + std::chrono::seconds(2);
    while (!pending.empty() && Clock::now() < drainUntil) ioc.run_for(std::chrono::milliseconds(10));
    stats.measuring = false;
    // The measured time includes the drain, so every rate divides by the window plus the drain.
    const double measured = std::chrono::duration<double>(Clock::now() - start).count();
    Cpu cpuAfter;
    long rss = 0;
    for (const auto& s : servers) {
        const Cpu c = cpuOf(s.pid);
        cpuAfter.user += c.user;
        cpuAfter.system += c.system;
        rss += statusKiB(s.pid, "VmRSS:");
    }

    for (auto& c : clients) result.held += c->closed() ? 0 : 1;
    result.sent = sent;
    result.answered = answered;
    result.roundTripsPerSecond = static_cast<double>(answered) / measured;
    result.messagesPerSecond = static_cast<double>(stats.framesIn + stats.framesOut) / measured;
    result.p50 = percentile(stats.rttMs, 0.50);
    result.p99 = percentile(stats.rttMs, 0.99);
    // With no answers, the factor is 0, so the CPU figures read 0 rather than dividing by zero.
    const double perThousand = answered ? 1000.0 / static_cast<double>(answered) : 0;
    result.cpuPerThousand = (cpuAfter.total() - cpuBefore.total()) * perThousand;
    const double userPerThousand = (cpuAfter.user - cpuBefore.user) * perThousand;
    result.userPerThousand = userPerThousand;
    result.rssMiB = static_cast<double>(rss) / 1024.0;
    // For example, RSS growing by 40,000 KiB over 10,000 held connections gives 4 KiB per
    // connection.
    result.kibPerConnection = result.held ? static_cast<double>(rss - rssBefore) / static_cast<double>(result.held) : 0;

    std::printf("  connections held:     %d of %d\n", result.held, o.clients);
    std::printf("  round trips:          %llu sent, %llu answered (%.0f/s)\n", static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(answered), result.roundTripsPerSecond);
    std::printf("  messages/s:           %.0f (client frames in + out)\n", result.messagesPerSecond);
    std::printf("  round trip p50/p99:   %.2f ms / %.2f ms\n", result.p50, result.p99);
    std::printf("  CPU per 1,000 round trips: %.3f s (server%s; user %.3f s, system %.3f s)\n", result.cpuPerThousand,
                servers.size() > 1 ? "s, all nodes" : "", userPerThousand, result.cpuPerThousand - userPerThousand);
    std::printf("  RSS:                  %.1f MiB (%.1f KiB per connection)\n", result.rssMiB, result.kibPerConnection);
    // After this, the only owners left are the pending handlers, which are destroyed along with
    // the io_context on return.
    clients.clear();
    ioc.run_for(std::chrono::milliseconds(200));
    return result;
}

// SIGTERM, then a blocking waitpid that reaps the child; this returns only after the process has
// exited.
void stopServer(const ServerProcess& s)
{
    ::kill(s.pid, SIGTERM);
    int status = 0;
    ::waitpid(s.pid, &status, 0);
}

// A flag without its value throws invalid_argument; an unknown flag prints the usage and exits
// with 2, or with 0 for --help. --nodes is clamped to 1..2 and --sources to 0..250.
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
        else if (a == "--nodes")
            o.nodes = std::clamp(std::stoi(next()), 1, 2);
        else if (a == "--sources")
            o.sources = std::clamp(std::stoi(next()), 0, 250);
        else if (a == "--baseline")
            o.baseline = next();
        else if (a == "--") {
            // Everything after "--" is passed unchanged to every server node.
            o.serverArgs.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::cout << "signaling_load [--clients N (10000)] [--rate ROUND_TRIPS_PER_S (500)] [--seconds S (20)]\n"
                         "               [--nodes 1|2] [--sources K] [--baseline node] [--server PATH]\n"
                         "               [-- more server options]\n";
            std::exit(a == "--help" ? 0 : 2);
        }
    }
    // Rounds the client count down to an even number, with a minimum of 2: 7 becomes 6, and 1
    // becomes 2.
    o.clients = std::max(2, o.clients - o.clients % 2);
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it comes, also into a file
    const Options o = parse(argc, argv);
    // One descriptor per client plus 256 spare.
    raiseDescriptorLimit(o.clients + 256);
    // The pid in the name keeps concurrent runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("pv-signaling-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    std::unique_ptr<pv::server::test::RedisProcess> redis;
    // One node uses a SQLite file inside the run directory; two nodes switch to a shared
    // PostgreSQL database and a redis instance.
    std::string db = (dir / "pv.db").string();
    if (o.nodes > 1) {
        db = pv::server::test::PostgresCluster::shared().createDatabase();
        redis = std::make_unique<pv::server::test::RedisProcess>(dir / "redis");
    }
    std::vector<ServerProcess> servers;
    for (int n = 0; n < o.nodes; ++n) {
        // Port 0 lets the kernel pick a free port; spawnServer learns the actual address from the
        // server's announcement.
        std::vector<std::string> args{o.server, "--plain",     "--listen", "127.0.0.1:0", "--db",
                                      db,       "--log-level", "warn",     "--data-key",  (dir / "data.key").string()};
        if (redis) args.insert(args.end(), {"--redis", redis->url()});
        args.insert(args.end(), o.serverArgs.begin(), o.serverArgs.end());
        servers.push_back(spawnServer(args, dir / ("server" + std::to_string(n) + ".log")));
        std::cout << "peraview-server node " << n + 1 << " " << servers.back().url << " (pid " << servers.back().pid
                  << ")\n";
    }
    const Result ours = runLoad(o, servers);
    // The nodes are stopped before the baseline runs, so the two do not compete for CPU.
    for (const auto& s : servers) stopServer(s);

    // Only our server's run decides the exit code; the baseline's results do not affect it.
    bool ok = ours.held == o.clients && ours.answered == ours.sent;
    if (o.baseline == "node") {
        const auto script = std::filesystem::path(PV_SOURCE_DIR) / "bench" / "node_relay" / "relay.js";
        if (!std::filesystem::exists(script.parent_path() / "node_modules" / "ws")) {
            std::cerr << "the baseline needs npm's ws: run bench/node_relay/install first\n";
            return 2;
        }
        // The relay is expected to print the same "listening on <url>" line that spawnServer waits
        // for.
        const ServerProcess relay = spawnServer({"node", script.string()}, dir / "node.log");
        std::cout << "node ws relay " << relay.url << " (pid " << relay.pid << ")\n";
        const Result node = runLoad(o, {relay});
        stopServer(relay);
        std::printf("\nsame load, %d clients, %.0f round trips/s asked:\n", o.clients, o.rate);
        // The ratio prints as 0 when the relay's figure is 0, avoiding a division by zero.
        std::printf("  CPU per 1,000 round trips: peraview-server %.3f s, node relay %.3f s (%.2fx)\n",
                    ours.cpuPerThousand, node.cpuPerThousand,
                    node.cpuPerThousand > 0 ? ours.cpuPerThousand / node.cpuPerThousand : 0.0);
        std::printf("  user-space CPU per 1,000 round trips: peraview-server %.3f s, node relay %.3f s (%.2fx)\n",
                    ours.userPerThousand, node.userPerThousand,
                    node.userPerThousand > 0 ? ours.userPerThousand / node.userPerThousand : 0.0);
        std::printf("  registrations/s:           peraview-server %.0f, node relay %.0f\n", ours.registrationsPerSecond,
                    node.registrationsPerSecond);
        std::printf("  CPU per 1,000 registrations: peraview-server %.3f s, node relay %.3f s (%.2fx)\n",
                    ours.registrationCpuPerThousand, node.registrationCpuPerThousand,
                    node.registrationCpuPerThousand > 0 ? ours.registrationCpuPerThousand / node.registrationCpuPerThousand
                                                        : 0.0);
        std::printf("  user-space CPU per 1,000 registrations: peraview-server %.3f s, node relay %.3f s (%.2fx)\n",
                    ours.registrationUserPerThousand, node.registrationUserPerThousand,
                    node.registrationUserPerThousand > 0
                        ? ours.registrationUserPerThousand / node.registrationUserPerThousand
                        : 0.0);
        std::printf("  round trip p50/p99:        peraview-server %.2f / %.2f ms, node relay %.2f / %.2f ms\n", ours.p50,
                    ours.p99, node.p50, node.p99);
    }
    // Removes the run directory, including the server logs.
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
