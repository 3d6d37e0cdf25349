#include "server/signaling/metrics.h"

namespace pv::server {
namespace {

void bump(std::map<std::string, std::uint64_t, std::less<>>& map, std::string_view key)
{
    const auto it = map.find(key);
    if (it != map.end())
        ++it->second;
    else
        map.emplace(std::string(key), 1);
}

std::uint64_t read(const std::map<std::string, std::uint64_t, std::less<>>& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

void gauge(std::string& out, const char* name, const char* help, std::int64_t value)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + " " +
           std::to_string(value) + "\n";
}

}  // namespace

void Metrics::countRouted(std::string_view type)
{
    std::lock_guard lock(mutex_);
    bump(routed_, type);
}

void Metrics::countError(std::string_view code)
{
    std::lock_guard lock(mutex_);
    bump(errors_, code);
}

void Metrics::countReceived()
{
    std::lock_guard lock(mutex_);
    ++received_;
}

std::uint64_t Metrics::routed(std::string_view type) const
{
    std::lock_guard lock(mutex_);
    return read(routed_, type);
}

std::uint64_t Metrics::errors(std::string_view code) const
{
    std::lock_guard lock(mutex_);
    return read(errors_, code);
}

std::string Metrics::render(const Gauges& g) const
{
    std::string out;
    gauge(out, "peraview_open_connections", "Open WebSocket connections.", g.openConnections);
    gauge(out, "peraview_registered_devices", "Devices registered on an open connection.", g.registeredDevices);
    gauge(out, "peraview_known_devices", "Devices in the store.", g.knownDevices);
    gauge(out, "peraview_pending_requests", "Connection requests remembered.", g.pendingRequests);
    std::lock_guard lock(mutex_);
    out +=
        "# HELP peraview_messages_received_total Frames received from clients.\n"
        "# TYPE peraview_messages_received_total counter\n"
        "peraview_messages_received_total " +
        std::to_string(received_) + "\n";
    out +=
        "# HELP peraview_messages_routed_total Messages sent to clients, by type.\n"
        "# TYPE peraview_messages_routed_total counter\n";
    for (const auto& [type, n] : routed_)
        out += "peraview_messages_routed_total{type=\"" + type + "\"} " + std::to_string(n) + "\n";
    out +=
        "# HELP peraview_errors_total Errors answered to clients, by code.\n"
        "# TYPE peraview_errors_total counter\n";
    for (const auto& [code, n] : errors_)
        out += "peraview_errors_total{code=\"" + code + "\"} " + std::to_string(n) + "\n";
    return out;
}

}  // namespace pv::server
