#pragma once

#include "server/config/redis_address.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv::server {

class ServerLog;

// One reply of Redis, copied out of hiredis.
struct RedisValue {
    enum class Kind { nil, integer, text, array, error };
    Kind kind = Kind::nil;
    long long integer = 0;
    std::string text;  // text, status or error
    std::vector<RedisValue> items;

    bool ok() const { return kind != Kind::error; }
};

// One asynchronous connection to Redis (hiredis) driven by an Asio io_context that runs on one
// thread: every call and every callback is on that thread. A lost connection fails the commands
// in flight (an error reply), and is made again after a second, subscriptions included.
class RedisClient final : public std::enable_shared_from_this<RedisClient> {
public:
    using Done = std::function<void(const RedisValue&)>;
    using OnMessage = std::function<void(const std::string& channel, const std::string& message)>;

    RedisClient(boost::asio::io_context& ioc, RedisAddress address, ServerLog& log);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Connects (and reconnects until stop()). `onConnected` runs after every successful connect.
    void start(std::function<void()> onConnected = {});
    void stop();
    bool connected() const;

    // One command; binary-safe arguments. `done` may be empty. Fails at once while disconnected.
    void command(const std::vector<std::string>& args, Done done);
    // Makes this connection a subscriber of these channels (again after each reconnect).
    void subscribe(std::vector<std::string> channels, OnMessage onMessage);

private:
    struct Link;
    void connect();
    void scheduleReconnect();
    void onLinkConnected(bool ok);
    void onLinkLost();

    boost::asio::io_context& ioc_;
    RedisAddress address_;
    ServerLog& log_;
    boost::asio::steady_timer retry_;
    std::shared_ptr<Link> link_;
    std::function<void()> onConnected_;
    std::vector<std::string> channels_;
    OnMessage onMessage_;
    bool stopped_ = true;
    bool wasConnected_ = false;
};

}  // namespace pv::server
