#pragma once

#include "server/cluster/redis_client.h"
#include "server/config/redis_address.h"
#include "server/signaling/cluster_link.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace pv::server {

class ServerLog;

// The nodes of one service meeting in Redis. Each device held by a node has a key
// "pv:dev:<ID>" = "<node>:<socket>" with a lease that the node renews every few seconds while the
// socket is open, so a node that dies loses its devices within `lease`. Each node listens on its
// own channel "pv:node:<node>" for the frames routed to its devices and for "replaced" notices;
// presence changes go to every node on "pv:presence", and each pushes them to its own watchers.
// Connection attempts are counted in Redis, so the limit holds whichever nodes the devices use.
// Runs its own thread; a lost Redis connection is made again every second meanwhile the node
// serves its own devices only.
class RedisCluster final : public ClusterLink {
public:
    RedisCluster(RedisAddress address, ServerLog& log, std::chrono::milliseconds lease = std::chrono::seconds(30));
    ~RedisCluster() override;
    RedisCluster(const RedisCluster&) = delete;
    RedisCluster& operator=(const RedisCluster&) = delete;

    const std::string& nodeId() const override { return nodeId_; }
    void start(Inbound inbound) override;
    // Waits (a second at most) until what was sent has been done, then disconnects.
    void stop() override;

    void claim(const std::string& pvId, std::uint64_t holder, std::function<void(std::string)> done) override;
    void release(const std::string& pvId, std::uint64_t holder, std::function<void(bool)> done) override;
    void locate(std::vector<std::string> pvIds, std::function<void(std::vector<std::string>)> done) override;
    void send(const std::string& node, const RoutedFrame& frame, std::function<void(bool)> done) override;
    void replace(const std::string& node, const std::string& pvId) override;
    void announcePresence(const std::string& pvId, bool online, std::int64_t lastSeenMs) override;
    void attempt(const std::string& key, int maxAttempts, std::int64_t windowMs,
                 std::function<void(std::optional<std::int64_t>)> done) override;

private:
    std::string holderValue(std::uint64_t holder) const { return nodeId_ + ":" + std::to_string(holder); }
    void onMessage(const std::string& channel, const std::string& message);
    void scheduleRenewal();
    void renewLeases();

    ServerLog& log_;
    const std::chrono::milliseconds lease_;
    const std::string nodeId_;
    const std::string channel_;
    boost::asio::io_context ioc_;
    std::shared_ptr<RedisClient> commands_;
    std::shared_ptr<RedisClient> subscriber_;
    boost::asio::steady_timer renewal_;
    Inbound inbound_;
    std::thread thread_;
    bool running_ = false;
};

}  // namespace pv::server
