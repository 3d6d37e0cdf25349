#pragma once

#include "server/accounts/trust_policy.h"
#include "server/log/server_log.h"
#include "server/signaling/batch_queue.h"
#include "server/signaling/cluster_link.h"
#include "server/signaling/connection.h"
#include "server/signaling/ice_servers.h"
#include "server/signaling/metrics.h"
#include "server/signaling/rate_limits.h"
#include "server/signaling/registrar.h"
#include "server/signaling/request_table.h"
#include "server/signaling/server_clock.h"
#include "server/signaling/sharded.h"
#include "server/signaling/work_runner.h"
#include "server/store/device_store.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pv {
class SignalingMessage;
class RegisterMessage;
class PresenceSubMessage;
class ConnectMessage;
class AnswerMessage;
}  // namespace pv

namespace pv::server {

// The service side of the signaling protocol: registration, presence, connection requests and the
// relay between the two devices of a request, on this node and, through a ClusterLink, across the
// nodes of one service. Knows nothing of sockets: the network layer reports each open socket, each
// text frame and each close, and the hub answers through `Connection`.
//
// Threads: every entry point may be called from any thread; calls for one connection must come
// one at a time and in order (its strand). There is no lock that every message takes: who is
// online, the watchers and the requests are split into independently locked parts, and a socket's
// own state lives in its Connection. What may block (the store) runs on `storeWork`; a frame that
// needs it, or the other nodes, makes onText() answer false, and the hub resumes the socket's
// reading when that step is done, so a socket's frames are still handled in order.
class SignalingHub final {
public:
    struct Limits {
        double messagesPerSecond = 20;
        double messageBurst = 200;
        std::size_t maxPresenceIds = 1000;
        int connectAttemptsPerMinute = 5;
        std::int64_t expiresIn = 60;  // seconds the host has to answer, told in "incoming"
        // Registrations stored at once: each batch is one commit where the store can; a database
        // with several connections may write this many batches side by side.
        std::size_t registrationBatch = 128;
        std::size_t registrationWriters = 1;
        RequestTable::Timing requests;
    };

    // Whether a device is trusted, and whether a "trusted" connect may pass, comes from `trust`.
    // `cluster` is null for a node on its own; it must outlive the hub.
    SignalingHub(DeviceStore& store, const TrustPolicy& trust, const ServerClock& clock, IceServers ice, Limits limits,
                 Metrics& metrics, ServerLog& log, WorkRunner& storeWork, ClusterLink* cluster = nullptr);

    void onOpen(const std::shared_ptr<Connection>& connection);
    // True when the frame is done with; false when the hub will call connection->resume() later.
    bool onText(const std::shared_ptr<Connection>& connection, std::string_view text);
    void onClose(Connection& connection);

    // Forgets expired requests and old rate-limit entries; the network layer calls it every few seconds.
    void sweep();
    // Graceful stop: every open socket, and every socket opened from now on, gets a close frame
    // with this code.
    void closeAll(std::uint16_t code, const std::string& reason);

    // Without the store's device count (see knownDevices()).
    Metrics::Gauges gauges();
    std::int64_t openConnections() const { return open_.load(); }
    // Reads the store: call it off the I/O threads.
    std::int64_t knownDevices();
    // A socket speaks for this device now, on this node or (waiting up to a second for the
    // cluster) on another one. Call it off the I/O threads.
    bool isOnline(const std::string& pvId);
    // The devices held on this node, with the socket of each.
    std::vector<std::pair<std::string, std::uint64_t>> heldDevices();

    // From the other nodes (the ClusterLink's thread).
    void onRoutedFrame(RoutedFrame frame);
    void onRemotePresence(const std::string& pvId, bool online, std::int64_t lastSeenMs);
    void onRemoteReplaced(const std::string& pvId);

private:
    // Who holds a device on this node, and who watches it (any node's presence changes reach them).
    struct Holder {
        std::uint64_t id = 0;
        std::weak_ptr<Connection> connection;
    };
    struct DeviceShard {
        std::unordered_map<std::string, Holder> online;
        std::unordered_map<std::string, std::unordered_map<std::uint64_t, std::weak_ptr<Connection>>> watchers;
    };
    using Connections = std::unordered_map<std::uint64_t, std::weak_ptr<Connection>>;
    struct ConnectJob;
    struct PendingRegistration {
        std::shared_ptr<Connection> c;
        std::unique_ptr<SignalingMessage> message;
        std::int64_t nowMs = 0;
    };

    void handleRegister(const std::shared_ptr<Connection>& c, std::unique_ptr<SignalingMessage> message);
    // On the store threads: stores the batch, then answers each socket (only once it is stored).
    void registerBatch(std::vector<PendingRegistration>& batch);
    void finishRegister(const std::shared_ptr<Connection>& c, Registrar::Result r, std::string trustedReason,
                        bool trusted, std::int64_t nowMs);
    bool handlePresenceSub(const std::shared_ptr<Connection>& c, const PresenceSubMessage& m);
    void answerPresence(const std::shared_ptr<Connection>& c, std::vector<std::string> ids,
                        std::vector<std::string> nodes, std::vector<std::optional<std::int64_t>> lastSeen);
    bool handleConnect(const std::shared_ptr<Connection>& c, const ConnectMessage& m);
    void connectCheckTrust(std::shared_ptr<ConnectJob> job);
    void connectCheckLimit(std::shared_ptr<ConnectJob> job);
    void connectDeliver(std::shared_ptr<ConnectJob> job);
    void connectOffline(std::shared_ptr<ConnectJob> job);
    void handleAnswer(const std::shared_ptr<Connection>& c, AnswerMessage m);
    void handleRelay(const std::shared_ptr<Connection>& c, std::string_view type, std::string_view text,
                     const std::string& req, const std::string& to, bool bye);
    // Sends a frame to a device: its socket here, else its node (`node` when known).
    void route(RoutedFrame frame, std::string_view type, const std::string& node);

    // Sends one frame and counts it.
    void deliver(Connection& to, std::string_view type, std::shared_ptr<const std::string> text);
    void deliver(Connection& to, const SignalingMessage& m);
    // Answers "error" and writes the refusal line.
    void refuse(Connection& c, std::string_view messageType, std::optional<std::string> req, const std::string& code,
                const std::string& text, std::int64_t retryAfter = 0);
    // Pushes one presence item to the sockets of this node that watch the device.
    void pushPresence(const std::string& pvId, bool online, std::int64_t lastSeenMs);
    std::shared_ptr<Connection> holderOf(const std::string& pvId);
    // True when the socket is registered and still speaks for its device.
    bool registered(const Connection& c);
    void unsubscribe(Connection& c);
    std::string who(const Connection& c) const;

    DeviceStore& store_;
    const TrustPolicy& trust_;
    const ServerClock& clock_;
    Registrar registrar_;
    IceServers ice_;
    Limits limits_;
    Metrics& metrics_;
    ServerLog& log_;
    WorkRunner& storeWork_;
    ClusterLink* cluster_;

    Sharded<DeviceShard> devices_;
    Sharded<RequestTable> requests_;
    Sharded<AttemptLimiter> connectAttempts_;
    Sharded<Connections> connections_;
    std::atomic<std::int64_t> open_{0};

    std::mutex stopMutex_;
    std::optional<std::uint16_t> stopCode_;
    std::string stopReason_;

    BatchQueue<PendingRegistration> registrations_;
};

}  // namespace pv::server
