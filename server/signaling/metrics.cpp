/*
 * Counts sent message types and answered error codes in two Counters, and renders them with the
 * caller's four gauges in the Prometheus text format. Each Counters holds up to 16 names fixed at
 * construction with one atomic each, so bumping a known name is a linear scan and a relaxed add
 * with no lock; any other name goes to a map behind a mutex. render() reads while others keep
 * counting, so a scrape sees each value at its own moment rather than one consistent set.
 */
#include "server/signaling/metrics.h"

namespace pv::server {
namespace {

void gauge(std::string& out, const char* name, const char* help, std::int64_t value)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + " " +
           std::to_string(value) + "\n";
}

}  // namespace

Metrics::Counters::Counters(std::initializer_list<const char*> known)
{
    // Names past the sixteenth get no slot and are counted through the map instead.
    for (const char* name : known)
        if (known_ < kMaxKnown) names_[known_++] = name;
}

void Metrics::Counters::bump(std::string_view key)
{
    // Compares the text of each known name; a match needs no lock.
    for (std::size_t i = 0; i < known_; ++i)
        if (key == names_[i]) {
            counts_[i].fetch_add(1, std::memory_order_relaxed);
            return;
        }
    std::lock_guard lock(mutex_);
    // The map's std::less<> lets find take the view directly; a std::string is built only the
    // first time a new key is bumped.
    const auto it = others_.find(key);
    if (it != others_.end())
        ++it->second;
    else
        others_.emplace(std::string(key), 1);
}

std::uint64_t Metrics::Counters::read(std::string_view key) const
{
    for (std::size_t i = 0; i < known_; ++i)
        if (key == names_[i]) return counts_[i].load(std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    const auto it = others_.find(key);
    return it == others_.end() ? 0 : it->second;
}

std::map<std::string, std::uint64_t> Metrics::Counters::snapshot() const
{
    std::map<std::string, std::uint64_t> out;
    for (std::size_t i = 0; i < known_; ++i)
        if (const auto n = counts_[i].load(std::memory_order_relaxed)) out[names_[i]] = n;
    std::lock_guard lock(mutex_);
    // Known names never reach the map, so these keys cannot overwrite the ones above.
    for (const auto& [key, n] : others_) out[key] = n;
    return out;
}

void Metrics::countRouted(std::string_view type)
{
    routed_.bump(type);
}

void Metrics::countError(std::string_view code)
{
    errors_.bump(code);
}

std::uint64_t Metrics::routed(std::string_view type) const
{
    return routed_.read(type);
}

std::uint64_t Metrics::errors(std::string_view code) const
{
    return errors_.read(code);
}

std::string Metrics::render(const Gauges& g) const
{
    std::string out;
    gauge(out, "peraview_open_connections", "Open WebSocket connections.", g.openConnections);
    gauge(out, "peraview_registered_devices", "Devices registered on an open connection.", g.registeredDevices);
    gauge(out, "peraview_known_devices", "Devices in the store.", g.knownDevices);
    gauge(out, "peraview_pending_requests", "Connection requests remembered.", g.pendingRequests);
    out +=
        "# HELP peraview_messages_received_total Frames received from clients.\n"
        "# TYPE peraview_messages_received_total counter\n"
        "peraview_messages_received_total " +
        std::to_string(received_.load()) + "\n";
    out +=
        "# HELP peraview_messages_routed_total Messages sent to clients, by type.\n"
        "# TYPE peraview_messages_routed_total counter\n";
    // The snapshot is a std::map, so the lines come out sorted by type.
    for (const auto& [type, n] : routed_.snapshot())
        out += "peraview_messages_routed_total{type=\"" + type + "\"} " + std::to_string(n) + "\n";
    out +=
        "# HELP peraview_errors_total Errors answered to clients, by code.\n"
        "# TYPE peraview_errors_total counter\n";
    for (const auto& [code, n] : errors_.snapshot())
        out += "peraview_errors_total{code=\"" + code + "\"} " + std::to_string(n) + "\n";
    return out;
}

}  // namespace pv::server
