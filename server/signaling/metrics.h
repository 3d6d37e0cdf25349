#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pv::server {

// Counters of the service, shown by GET /metrics in the Prometheus text format. Thread-safe; the
// counters of the known message types and error codes are plain atomics (they are bumped for every
// message).
class Metrics final {
public:
    struct Gauges {
        std::int64_t openConnections = 0;    // WebSocket connections
        std::int64_t registeredDevices = 0;  // connections that are registered (devices online)
        std::int64_t knownDevices = 0;       // devices in the store
        std::int64_t pendingRequests = 0;    // connection requests remembered
    };

    // A message the service sent, by its type tag.
    void countRouted(std::string_view type);
    // An "error" the service answered, by its code.
    void countError(std::string_view code);
    void countReceived() { received_.fetch_add(1, std::memory_order_relaxed); }

    std::uint64_t routed(std::string_view type) const;
    std::uint64_t errors(std::string_view code) const;

    std::string render(const Gauges& gauges) const;

private:
    // Known names first; anything else in a map behind a mutex.
    class Counters final {
    public:
        explicit Counters(std::initializer_list<const char*> known);
        void bump(std::string_view key);
        std::uint64_t read(std::string_view key) const;
        std::map<std::string, std::uint64_t> snapshot() const;

    private:
        static constexpr std::size_t kMaxKnown = 16;
        std::array<const char*, kMaxKnown> names_{};
        std::array<std::atomic<std::uint64_t>, kMaxKnown> counts_{};
        std::size_t known_ = 0;
        mutable std::mutex mutex_;
        std::map<std::string, std::uint64_t, std::less<>> others_;
    };

    Counters routed_{"registered", "pong", "presence", "incoming", "answer", "sdp", "ice", "bye", "error"};
    Counters errors_{"rate_limited", "bad_request",     "not_registered", "unknown_host",
                     "host_offline", "unknown_request", "not_trusted",    "internal"};
    std::atomic<std::uint64_t> received_{0};
};

}  // namespace pv::server
