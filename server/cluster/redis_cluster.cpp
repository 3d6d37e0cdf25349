/*
 * Links the service's nodes through Redis on a private io_context thread. The public calls post
 * their work onto that thread and hand results back through callbacks. Two RedisClient connections
 * are used: commands_ for leases, lookups, publishes and rate counting, and subscriber_, which
 * stays in subscribe mode on this node's channel and the presence channel. Device leases are held
 * with SET PX and renewed by a Lua script on a timer every third of the lease, and again after
 * each reconnect. Incoming messages are parsed in onMessage and passed to the Inbound callbacks.
 */
#include "server/cluster/redis_cluster.h"

#include "app/util/secure_random.h"
#include "server/log/server_log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <charconv>
#include <future>

namespace pv::server {
namespace net = boost::asio;

namespace {

constexpr const char* kPresenceChannel = "pv:presence";
// Each renewal EVAL carries at most this many keys; 1200 held devices become scripts of 500, 500
// and 200.
constexpr std::size_t kRenewBatch = 500;

std::string deviceKey(const std::string& pvId)
{
    return "pv:dev:" + pvId;
}

std::string nodeChannel(const std::string& node)
{
    return "pv:node:" + node;
}

// "<node>:<socket>" -> "<node>".
std::string nodeOf(const RedisValue& v)
{
    // Nil, errors and other kinds yield "", which callers read as "held by no node".
    if (v.kind != RedisValue::Kind::text) return "";
    // rfind splits at the last colon, so "3fa0:17" yields "3fa0".
    return v.text.substr(0, v.text.rfind(':'));
}

std::string randomNodeId()
{
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (auto b : secure_random::bytes(8)) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

// Drops the key only while it still names this socket (another node may hold the device now).
constexpr const char* kRelease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) return 1 end return 0";

// KEYS: devices; ARGV: their holder values, then the lease. Renews the keys that are still this
// node's, and takes back the ones that expired meanwhile (Redis was away longer than the lease).
constexpr const char* kRenew =
    "local lease = ARGV[#ARGV] "
    "for i, key in ipairs(KEYS) do "
    "  local v = redis.call('GET', key) "
    "  if v == false or v == ARGV[i] then redis.call('SET', key, ARGV[i], 'PX', lease) end "
    "end return #KEYS";

// A sliding window on Redis's own clock: KEYS[1] the counted pair; ARGV window ms, maximum, a
// unique member. 0 when allowed, else the milliseconds until the oldest attempt leaves the window.
constexpr const char* kAttempt =
    "local t = redis.call('TIME') "
    "local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) "
    "local window = tonumber(ARGV[1]) "
    "redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - window) "
    "if redis.call('ZCARD', KEYS[1]) < tonumber(ARGV[2]) then "
    "  redis.call('ZADD', KEYS[1], now, ARGV[3]) redis.call('PEXPIRE', KEYS[1], window) return 0 end "
    "local first = redis.call('ZRANGE', KEYS[1], 0, 0, 'WITHSCORES') "
    "return math.max(1, tonumber(first[2]) + window - now)";

}  // namespace

RedisCluster::RedisCluster(RedisAddress address, ServerLog& log, std::chrono::milliseconds lease)
    : log_(log),
      lease_(lease),
      nodeId_(randomNodeId()),
      channel_(nodeChannel(nodeId_)),
      commands_(std::make_shared<RedisClient>(ioc_, address, log)),
      subscriber_(std::make_shared<RedisClient>(ioc_, address, log)),
      renewal_(ioc_)
{
}

RedisCluster::~RedisCluster()
{
    stop();
}

void RedisCluster::start(Inbound inbound)
{
    inbound_ = std::move(inbound);
    running_ = true;
    // Registered before start() so the first connect already sends the SUBSCRIBE.
    subscriber_->subscribe(
        {channel_, kPresenceChannel},
        [this](const std::string& channel, const std::string& message) { onMessage(channel, message); });
    // Posted so that both clients start on the io_context thread, where every RedisClient call
    // must run.
    net::post(ioc_, [this] {
        // After a reconnect the leases are taken back at once.
        commands_->start([this] { renewLeases(); });
        subscriber_->start();
        scheduleRenewal();
    });
    thread_ = std::thread([this] {
        // The work guard keeps run() from returning while the clients are momentarily idle, for
        // example between reconnects; stop() ends it with ioc_.stop().
        auto guard = net::make_work_guard(ioc_);
        ioc_.run();
    });
    log_.info("cluster: node " + nodeId_ + " joined through Redis");
}

void RedisCluster::stop()
{
    // A second stop, or the destructor after an explicit stop, returns at once.
    if (!running_) return;
    running_ = false;
    auto flushed = std::make_shared<std::promise<void>>();
    auto done = flushed->get_future();
    net::post(ioc_, [this, flushed] {
        renewal_.cancel();
        // Replies come in order: once PING is answered, what was sent before it is done.
        commands_->command({"PING"}, [flushed](const RedisValue&) { flushed->set_value(); });
    });
    // The wait is bounded because a PING sent into a stalled connection might never be answered.
    done.wait_for(std::chrono::seconds(1));
    net::post(ioc_, [this] {
        commands_->stop();
        subscriber_->stop();
        ioc_.stop();
    });
    // Joining after ioc_.stop() guarantees that no handler runs once the members are destroyed.
    if (thread_.joinable()) thread_.join();
}

void RedisCluster::scheduleRenewal()
{
    // With the default 30-second lease, renewal runs every 10 seconds, so two renewals can be
    // missed before a key expires.
    renewal_.expires_after(lease_ / 3);
    renewal_.async_wait([this](boost::system::error_code ec) {
        if (ec || !running_) return;
        renewLeases();
        scheduleRenewal();
    });
}

void RedisCluster::renewLeases()
{
    // heldDevices is called on the io_context thread and returns pairs of device ID and socket
    // holder.
    if (!inbound_.heldDevices) return;
    const auto held = inbound_.heldDevices();
    for (std::size_t start = 0; start < held.size(); start += kRenewBatch) {
        const std::size_t end = std::min(held.size(), start + kRenewBatch);
        // The third argument is the number of keys, which tells the script where KEYS end and ARGV
        // begins.
        std::vector<std::string> args{"EVAL", kRenew, std::to_string(end - start)};
        for (std::size_t i = start; i < end; ++i) args.push_back(deviceKey(held[i].first));
        for (std::size_t i = start; i < end; ++i) args.push_back(holderValue(held[i].second));
        // The lease comes last because the script reads it as ARGV[#ARGV].
        args.push_back(std::to_string(lease_.count()));
        commands_->command(args, [this](const RedisValue& v) {
            if (!v.ok()) log_.warn("cluster: lease renewal failed: " + v.text);
        });
    }
}

void RedisCluster::onMessage(const std::string& channel, const std::string& message)
{
    if (channel == kPresenceChannel) {
        // "<node>\n<ID>\n<0|1>\n<ms>"
        const auto a = message.find('\n'), b = message.find('\n', a + 1), c = message.find('\n', b + 1);
        // Messages with fewer than three newlines are dropped, and so are this node's own
        // announcements, which would otherwise echo back.
        if (c == std::string::npos || message.compare(0, a, nodeId_) == 0) return;
        std::int64_t ms = 0;
        // If the timestamp does not parse, ms stays 0.
        std::from_chars(message.data() + c + 1, message.data() + message.size(), ms);
        if (inbound_.presence) inbound_.presence(message.substr(a + 1, b - a - 1), message[b + 1] == '1', ms);
        return;
    }
    // The first character of a message on this node's channel selects its kind: R followed by a
    // device ID, or F followed by an encoded frame.
    if (message.empty()) return;
    if (message[0] == 'R') {
        if (inbound_.replaced) inbound_.replaced(message.substr(1));
    } else if (message[0] == 'F') {
        auto frame = RoutedFrame::decode(std::string_view(message).substr(1));
        // Frames that do not decode are dropped silently.
        if (frame && inbound_.frame) inbound_.frame(std::move(*frame));
    }
}

void RedisCluster::claim(const std::string& pvId, std::uint64_t holder, std::function<void(std::string)> done)
{
    net::post(ioc_, [this, key = deviceKey(pvId), value = holderValue(holder), done = std::move(done)] {
        // SET with GET stores the new holder and returns the previous value in the same step. done
        // therefore gets the node that held the device before, or "" when it was free or expired.
        commands_->command({"SET", key, value, "PX", std::to_string(lease_.count()), "GET"},
                           [done](const RedisValue& v) {
                               if (done) done(nodeOf(v));
                           });
    });
}

void RedisCluster::release(const std::string& pvId, std::uint64_t holder, std::function<void(bool)> done)
{
    net::post(ioc_, [this, key = deviceKey(pvId), value = holderValue(holder), done = std::move(done)] {
        commands_->command({"EVAL", kRelease, "1", key, value}, [done](const RedisValue& v) {
            // Only the integer 1 from the compare-and-delete script counts as released; an error
            // or a key held by another socket gives false.
            if (done) done(v.kind == RedisValue::Kind::integer && v.integer == 1);
        });
    });
}

void RedisCluster::locate(std::vector<std::string> pvIds, std::function<void(std::vector<std::string>)> done)
{
    net::post(ioc_, [this, pvIds = std::move(pvIds), done = std::move(done)] {
        // An empty request is answered without contacting Redis.
        if (pvIds.empty()) return done({});
        std::vector<std::string> args{"MGET"};
        for (const auto& id : pvIds) args.push_back(deviceKey(id));
        commands_->command(args, [done, n = pvIds.size()](const RedisValue& v) {
            // The result always has one entry per requested ID. Missing keys, and the case where
            // Redis is away, leave "" in that entry.
            std::vector<std::string> nodes(n);
            if (v.kind == RedisValue::Kind::array)
                for (std::size_t i = 0; i < n && i < v.items.size(); ++i) nodes[i] = nodeOf(v.items[i]);
            done(std::move(nodes));
        });
    });
}

void RedisCluster::send(const std::string& node, const RoutedFrame& frame, std::function<void(bool)> done)
{
    net::post(ioc_, [this, channel = nodeChannel(node), payload = "F" + frame.encode(), done = std::move(done)] {
        commands_->command({"PUBLISH", channel, payload}, [done](const RedisValue& v) {
            // PUBLISH returns the number of subscribers reached, so 0 means no node is listening
            // on that channel and the frame was lost.
            if (done) done(v.kind == RedisValue::Kind::integer && v.integer > 0);
        });
    });
}

void RedisCluster::replace(const std::string& node, const std::string& pvId)
{
    net::post(ioc_, [this, channel = nodeChannel(node), payload = "R" + pvId] {
        commands_->command({"PUBLISH", channel, payload}, nullptr);
    });
}

void RedisCluster::announcePresence(const std::string& pvId, bool online, std::int64_t lastSeenMs)
{
    // Built on the caller's thread; onMessage splits it back into node, ID, online flag and
    // last-seen time.
    std::string payload = nodeId_ + "\n" + pvId + "\n" + (online ? "1" : "0") + "\n" + std::to_string(lastSeenMs);
    net::post(ioc_, [this, payload = std::move(payload)] {
        commands_->command({"PUBLISH", kPresenceChannel, payload}, nullptr);
    });
}

void RedisCluster::attempt(const std::string& key, int maxAttempts, std::int64_t windowMs,
                           std::function<void(std::optional<std::int64_t>)> done)
{
    // Atomic because attempt may be called from any thread. Prefixing the node ID keeps members
    // unique across nodes, so two attempts in the same millisecond are still both counted.
    static std::atomic<std::uint64_t> sequence{0};
    std::string member = nodeId_ + ":" + std::to_string(++sequence);
    net::post(ioc_, [this, key = "pv:attempts:" + key, maxAttempts, windowMs, member = std::move(member),
                     done = std::move(done)] {
        commands_->command({"EVAL", kAttempt, "1", key, std::to_string(windowMs), std::to_string(maxAttempts), member},
                           [this, done](const RedisValue& v) {
                               if (v.kind != RedisValue::Kind::integer) {
                                   // Redis is away: the limit cannot be counted, and a refusal would end every session.
                                   log_.warn("cluster: connection limit not counted: " + v.text);
                                   return done(std::nullopt);
                               }
                               // The script returns 0 when the attempt was counted under the
                               // limit.
                               if (v.integer == 0) return done(std::nullopt);
                               // Converts the script's milliseconds to whole seconds, rounded up:
                               // 1500 ms becomes 2 and 1 ms becomes 1.
                               done(std::max<std::int64_t>(1, (v.integer + 999) / 1000));
                           });
    });
}

}  // namespace pv::server
