#pragma once

#include "server/accounts/trust_policy.h"
#include "server/log/server_log.h"
#include "server/signaling/connection.h"
#include "server/signaling/ice_servers.h"
#include "server/signaling/metrics.h"
#include "server/signaling/rate_limits.h"
#include "server/signaling/registrar.h"
#include "server/signaling/request_table.h"
#include "server/signaling/server_clock.h"
#include "server/store/device_store.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
// relay between the two devices of a request. Knows nothing of sockets: the network layer reports
// each open socket, each text frame and each close, and the hub answers through `Connection`.
//
// Threads: every entry point may be called from any I/O thread; calls for one connection must come
// one at a time and in order (its strand). State is guarded by one mutex; the store is called
// outside it. Frames for one socket are queued under the mutex, so they keep the order of the
// events that caused them.
class SignalingHub final {
public:
    struct Limits {
        double messagesPerSecond = 20;
        double messageBurst = 200;
        std::size_t maxPresenceIds = 1000;
        int connectAttemptsPerMinute = 5;
        std::int64_t expiresIn = 60;  // seconds the host has to answer, told in "incoming"
        RequestTable::Timing requests;
    };

    // Whether a device is trusted, and whether a "trusted" connect may pass, comes from `trust`.
    SignalingHub(DeviceStore& store, const TrustPolicy& trust, const ServerClock& clock, IceServers ice, Limits limits,
                 Metrics& metrics, ServerLog& log);

    void onOpen(const std::shared_ptr<Connection>& connection);
    void onText(const std::shared_ptr<Connection>& connection, std::string_view text);
    void onClose(const Connection& connection);

    // Forgets expired requests and old rate-limit entries; the network layer calls it every few seconds.
    void sweep();
    // Graceful stop: every open socket, and every socket opened from now on, gets a close frame
    // with this code.
    void closeAll(std::uint16_t code, const std::string& reason);

    Metrics::Gauges gauges() const;
    // A socket speaks for this device now.
    bool isOnline(const std::string& pvId) const;

private:
    // One open socket.
    struct Peer {
        Peer(std::weak_ptr<Connection> c, TokenBucket b) : connection(std::move(c)), bucket(b) {}

        std::weak_ptr<Connection> connection;
        TokenBucket bucket;
        std::string pvId;  // "" until registered, and again once another socket took the device over
        std::string pubkey;
        std::vector<std::string> watching;
    };

    void handleRegister(const std::shared_ptr<Connection>& c, const RegisterMessage& m);
    void handlePresenceSub(const std::shared_ptr<Connection>& c, const PresenceSubMessage& m);
    void handleConnect(const std::shared_ptr<Connection>& c, const ConnectMessage& m);
    void handleAnswer(const std::shared_ptr<Connection>& c, AnswerMessage m);
    void handleRelay(const std::shared_ptr<Connection>& c, const SignalingMessage& m, const std::string& req,
                     const std::string& to, bool bye);

    // Sends one message and counts it. The caller may hold mutex_.
    void deliver(const std::shared_ptr<Connection>& to, const SignalingMessage& m);
    // Answers "error" and writes the refusal line.
    void refuse(const std::shared_ptr<Connection>& c, std::string_view messageType, std::optional<std::string> req,
                const std::string& code, const std::string& text, std::int64_t retryAfter = 0);
    // Pushes one presence item to the sockets that watch this device. Caller holds mutex_.
    void pushPresenceLocked(const std::string& pvId, bool online, std::int64_t lastSeenMs);
    std::shared_ptr<Connection> onlineLocked(const std::string& pvId) const;
    // The socket's peer when it is registered (and not taken over), else nullptr.
    const Peer* registeredLocked(std::uint64_t connectionId) const;
    void unsubscribeLocked(std::uint64_t connectionId, Peer& peer);
    std::string who(const Connection& c) const;

    DeviceStore& store_;
    const TrustPolicy& trust_;
    const ServerClock& clock_;
    Registrar registrar_;
    IceServers ice_;
    Limits limits_;
    Metrics& metrics_;
    ServerLog& log_;

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Peer> peers_;
    std::unordered_map<std::string, std::uint64_t> online_;  // device ID -> its socket
    std::unordered_map<std::string, std::unordered_set<std::uint64_t>> watchers_;
    RequestTable requests_;
    AttemptLimiter connectAttempts_;
    std::optional<std::uint16_t> stopCode_;
    std::string stopReason_;
};

}  // namespace pv::server
