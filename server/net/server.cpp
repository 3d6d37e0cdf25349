/*
 * Builds the whole server from one configuration and runs it. The stores, signaling hub, account
 * services, HTTP endpoints and API runner are constructed in member order and wired into one
 * SessionContext that is passed to each accepted connection. run binds the listener and starts
 * accepting, the periodic sweep and the optional cluster link, then runs the io_context on
 * config.threads threads until it is stopped. A signal or stop() leads to beginStop on the control
 * strand, which closes the acceptor, asks every WebSocket to close, and polls until they are gone
 * or five seconds have passed. After that the runners stop and the device store is flushed.
 */
#include "server/net/server.h"

#include "server/accounts/account_services.h"
#include "server/accounts/trust_policy.h"
#include "server/cluster/redis_cluster.h"
#include "server/config/redis_address.h"
#include "server/log/server_log.h"
#include "server/net/api_runner.h"
#include "server/net/http_endpoints.h"
#include "server/net/http_session.h"
#include "server/net/https_get.h"
#include "server/net/store_pool.h"
#include "server/signaling/signaling_hub.h"
#include "server/store/device_store.h"
#include "server/store/store_backend.h"
#include "server/store/stores.h"

#include <openssl/ssl.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace pv::server {
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The longest beginStop waits for WebSockets to finish closing before the event loop is stopped.
constexpr auto kDrainDeadline = std::chrono::seconds(5);
// Passed to ApiRunner as its limit on queued API requests.
constexpr std::size_t kMaxWaitingApiRequests = 512;

std::unique_ptr<net::ssl::context> makeTlsContext(const std::string& certFile, const std::string& keyFile)
{
    auto ctx = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    ctx->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                     net::ssl::context::no_sslv3 | net::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    try {
        // A chain file, so the server sends its certificate and any CA certificates after it, as
        // in the server.pem of a dev certificate.
        ctx->use_certificate_chain_file(certFile);
        ctx->use_private_key_file(keyFile, net::ssl::context::pem);
    } catch (const boost::system::system_error& e) {
        // Boost errors are rewrapped so the message names both files.
        throw std::runtime_error("cannot load the TLS certificate " + certFile + " or key " + keyFile + ": " +
                                 e.code().message());
    }
    return ctx;
}

SignalingHub::Limits hubLimits(const ServerConfig& c)
{
    // registrationWriters follows the pool only for PostgreSQL: a dbPoolSize of 8 gives 8 writers,
    // while 0 or less gives 1 through max(1, ...).
    SignalingHub::Limits l;
    l.messagesPerSecond = c.messagesPerSecond;
    l.messageBurst = c.messageBurst;
    l.maxPresenceIds = c.maxPresenceIds;
    l.connectAttemptsPerMinute = c.connectAttemptsPerMinute;
    // SQLite has one connection: one batch at a time; PostgreSQL writes on each of its pool's.
    l.registrationWriters = isPostgresUrl(c.dbPath) ? static_cast<std::size_t>(std::max(1, c.dbPoolSize)) : 1;
    return l;
}

std::unique_ptr<ClusterLink> makeCluster(const ServerConfig& c, ServerLog& log)
{
    // Without a URL there is no cluster link, and hub_ receives nullptr through cluster_.get().
    if (c.redisUrl.empty()) return nullptr;
    RedisAddress address;
    if (!parseRedisUrl(c.redisUrl, address)) throw std::runtime_error("--redis: not a redis:// URL");
    return std::make_unique<RedisCluster>(address, log);
}

}  // namespace

class Server::Impl {
public:
    // Members are initialized in declaration order, not in the order written here. cluster_,
    // clock_ and metrics_ are declared before hub_, so they already exist when hub_ receives them.
    // The lambdas capturing `this` reach hub_ and accounts_ only when called later.
    Impl(const ServerConfig& config, Stores stores, ServerLog& log)
        : config_(config),
          stores_(stores),
          log_(log),
          ioc_(config.threads),
          storePool_(config.dbPoolSize),
          cluster_(makeCluster(config, log)),
          trust_(stores.devices, stores.accounts),
          hub_(stores.devices, trust_, clock_,
               IceServers(config.stunUrls, config.turnUrls, config.turnSecret, config.turnCredentialTtl),
               hubLimits(config), metrics_, log, storePool_, cluster_.get()),
          accounts_(
              config, stores, trust_, clock_, log, [this](const std::string& pvId) { return hub_.isOnline(pvId); },
              [ca = config.oauthCaFile](const std::string& url) {
                  // OAuth fetches get 10 seconds and a body of at most 1 << 20 = 1,048,576 bytes,
                  // checked against the optional oauthCaFile as well as the system authorities.
                  return httpsGet(url, ca, std::chrono::seconds(10), 1 << 20);
              }),
          endpoints_(hub_, metrics_, [this] { return accounts_.renderMetrics(); }),
          apiRunner_(config.apiThreads, kMaxWaitingApiRequests),
          context_{
              hub_, endpoints_, log, nextId_, &accounts_.api(), &apiRunner_, config.idleTimeout, config.maxFrameBytes},
          acceptor_(net::make_strand(ioc_)),
          control_(net::make_strand(ioc_)),
          signals_(control_, SIGINT, SIGTERM),
          sweep_(control_),
          drain_(control_)
    {
    }

    int run(const std::function<void(const std::string&)>& onListening)
    {
        // Dev mode reads server.pem and server-key.pem from devCertDir. Plain mode leaves tls_
        // null, so sessions skip TLS.
        if (config_.tlsMode != TlsMode::plain) tls_ = makeTlsContext(tlsCert(), tlsKey());

        const tcp::endpoint endpoint(net::ip::make_address(config_.listenHost), config_.listenPort);
        acceptor_.open(endpoint.protocol());
        // Lets a restarted server bind a port whose old connections are still in TIME_WAIT.
        acceptor_.set_option(net::socket_base::reuse_address(true));
        boost::system::error_code ec;
        // Only the bind error is turned into a message naming the address; the other steps throw
        // Boost's own errors.
        acceptor_.bind(endpoint, ec);
        if (ec)
            throw std::runtime_error("cannot listen on " + config_.listenHost + ":" +
                                     std::to_string(config_.listenPort) + ": " + ec.message());
        acceptor_.listen(net::socket_base::max_listen_connections);

        // The address actually bound: with listenPort 0 the system picks a free port, and the
        // logged URL shows that port.
        const auto bound = acceptor_.local_endpoint();
        const std::string host =
            bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
        const std::string url =
            std::string(tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(bound.port()) + "/v1/ws";
        log_.info("listening on " + url + " with " + std::to_string(config_.threads) + " threads");
        if (onListening) onListening(url);

        // Fires once. A cancellation from beginStop comes with an error and does nothing.
        signals_.async_wait([this](boost::system::error_code e, int) {
            if (!e) beginStop();
        });
        // The cluster link's callbacks all lead into hub_, and it starts before any connection is
        // accepted.
        if (cluster_) {
            ClusterLink::Inbound inbound;
            inbound.frame = [this](RoutedFrame f) { hub_.onRoutedFrame(std::move(f)); };
            inbound.presence = [this](const std::string& id, bool online, std::int64_t ms) {
                hub_.onRemotePresence(id, online, ms);
            };
            inbound.replaced = [this](const std::string& id) { hub_.onRemoteReplaced(id); };
            inbound.heldDevices = [this] { return hub_.heldDevices(); };
            cluster_->start(std::move(inbound));
        }
        doAccept();
        scheduleSweep();

        std::vector<std::thread> threads;
        // config.threads 4 spawns three threads, and the calling thread is the fourth.
        for (int i = 1; i < config_.threads; ++i) threads.emplace_back([this] { ioc_.run(); });
        // Returns only once waitForDrain calls ioc_.stop(), or once no work is left.
        ioc_.run();
        for (auto& t : threads) t.join();
        // The runners and the cluster link stop only after every I/O thread has returned.
        apiRunner_.stop();
        storePool_.stop();
        if (cluster_) cluster_->stop();

        try {
            // A flush failure is logged, and run still returns 0.
            stores_.devices.flush();
        } catch (const std::exception& e) {
            log_.error(std::string("store flush failed: ") + e.what());
        }
        log_.info("stopped");
        return 0;
    }

    void stop()
    {
        // Posting makes stop callable from any thread; beginStop itself runs on the control
        // strand.
        net::post(control_, [this] { beginStop(); });
    }

private:
    std::string tlsCert() const
    {
        // These names match the files a DevCertificate writes into its folder.
        return config_.tlsMode == TlsMode::files ? config_.tlsCert : config_.devCertDir + "/server.pem";
    }
    std::string tlsKey() const
    {
        return config_.tlsMode == TlsMode::files ? config_.tlsKey : config_.devCertDir + "/server-key.pem";
    }

    void doAccept()
    {
        // Each accepted socket gets a new strand of its own, which startHttpSession requires.
        acceptor_.async_accept(net::make_strand(ioc_.get_executor()), [this](boost::system::error_code ec, StrandSocket socket) {
            // After beginStop the acceptor is closed and the pending accept ends here without
            // re-arming.
            if (stopping_) return;
            if (ec) {
                // Out of descriptors, say: keep serving the open sockets and try again shortly.
                log_.warn("accept failed: " + ec.message());
                // The shared_ptr captured in the timer's own handler keeps the timer alive until
                // that handler has run.
                auto retry = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
                retry->async_wait([this, retry](boost::system::error_code) {
                    if (!stopping_) doAccept();
                });
                return;
            }
            startHttpSession(std::move(socket), tls_.get(), context_);
            // The next accept is armed only after the session has been started.
            doAccept();
        });
    }

    // On the control strand, like beginStop: a stop never finds the timer half re-armed.
    void scheduleSweep()
    {
        sweep_.expires_after(config_.sweepInterval);
        sweep_.async_wait([this](boost::system::error_code ec) {
            // A cancel from beginStop arrives as an error and ends the chain of sweeps.
            if (ec || stopping_) return;
            hub_.sweep();
            try {
                // An account sweep failure is logged, and the sweep is still scheduled again.
                accounts_.sweep();
            } catch (const std::exception& e) {
                log_.error(std::string("account sweep failed: ") + e.what());
            }
            scheduleSweep();
        });
    }

    // On the control strand.
    void beginStop()
    {
        // Only the first call proceeds; a signal and stop() together run it once.
        if (stopping_.exchange(true)) return;
        log_.info("stopping: closing every connection");
        // The acceptor is closed on its own strand, where its async_accept handlers run. Closing
        // it cancels the pending accept.
        net::post(acceptor_.get_executor(), [this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
        });
        signals_.cancel();
        sweep_.cancel();
        // Close code 1001, the WebSocket code for going away.
        hub_.closeAll(1001, "going away");
        drainDeadline_ = std::chrono::steady_clock::now() + kDrainDeadline;
        waitForDrain();
    }

    // Polls until every WebSocket has closed or the deadline has passed, then stops the loop
    // (idle HTTP keep-alive sockets are simply dropped).
    void waitForDrain()
    {
        // Checks again every 20 ms. With no open connections the loop stops at once, and otherwise
        // it stops at the latest five seconds after beginStop.
        if (hub_.openConnections() == 0 || std::chrono::steady_clock::now() >= drainDeadline_) {
            ioc_.stop();
            return;
        }
        drain_.expires_after(std::chrono::milliseconds(20));
        drain_.async_wait([this](boost::system::error_code) { waitForDrain(); });
    }

    const ServerConfig& config_;
    Stores stores_;
    ServerLog& log_;
    net::io_context ioc_;
    StorePool storePool_;
    std::unique_ptr<ClusterLink> cluster_;
    SystemServerClock clock_;
    Metrics metrics_;
    TrustPolicy trust_;
    SignalingHub hub_;
    AccountServices accounts_;
    HttpEndpoints endpoints_;
    ApiRunner apiRunner_;
    // Shared through context_, so every session draws from one counter.
    std::atomic<std::uint64_t> nextId_{0};
    SessionContext context_;
    std::unique_ptr<net::ssl::context> tls_;
    tcp::acceptor acceptor_;
    // The signal set, the sweep and the drain run their handlers here, one at a time.
    net::strand<net::io_context::executor_type> control_;
    net::signal_set signals_;
    net::steady_timer sweep_;
    net::steady_timer drain_;
    // Atomic because the accept handlers read it on other strands.
    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point drainDeadline_;
};

Server::Server(const ServerConfig& config, Stores stores, ServerLog& log)
    : impl_(std::make_unique<Impl>(config, stores, log))
{
}

Server::~Server() = default;

int Server::run(const std::function<void(const std::string&)>& onListening)
{
    return impl_->run(onListening);
}

void Server::stop()
{
    impl_->stop();
}

}  // namespace pv::server
