#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pv::server {

// Counters of the service, shown by GET /metrics in the Prometheus text format. Thread-safe.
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
    void countReceived();

    std::uint64_t routed(std::string_view type) const;
    std::uint64_t errors(std::string_view code) const;

    std::string render(const Gauges& gauges) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t, std::less<>> routed_;
    std::map<std::string, std::uint64_t, std::less<>> errors_;
    std::uint64_t received_ = 0;
};

}  // namespace pv::server
