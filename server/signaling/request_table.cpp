/*
 * Holds connection requests in a map keyed by request ID. Each entry's expiresAtMs alone decides
 * how long it lives. Expiry is checked lazily in find and in bulk in sweep. accept, touch and
 * closeSoon only move that deadline, and they work on a Request obtained from find.
 */
#include "server/signaling/request_table.h"

#include <algorithm>

namespace pv::server {

bool RequestTable::add(const std::string& req, std::string controllerId, std::string hostId, std::int64_t nowMs,
                       std::string remoteNode)
{
    // find removes an expired entry with the same ID, so an ID can be reused as soon as its old
    // request has expired.
    if (find(req, nowMs)) return false;
    requests_[req] = Request{std::move(controllerId),          std::move(hostId),    false, false,
                             nowMs + timing_.answerDeadlineMs, std::move(remoteNode)};
    return true;
}

RequestTable::Request* RequestTable::find(const std::string& req, std::int64_t nowMs)
{
    const auto it = requests_.find(req);
    if (it == requests_.end()) return nullptr;
    // An entry counts as expired when its deadline is equal to now or earlier, the same test sweep
    // uses.
    if (it->second.expiresAtMs <= nowMs) {
        requests_.erase(it);
        return nullptr;
    }
    return &it->second;
}

void RequestTable::accept(Request& r, std::int64_t nowMs)
{
    r.accepted = true;
    r.answered = true;
    r.expiresAtMs = nowMs + timing_.idleMs;
}

void RequestTable::touch(Request& r, std::int64_t nowMs)
{
    // Only accepted requests are extended, and not once closeSoon has brought the deadline within
    // closingMs. Otherwise a relayed frame after a "bye" would undo the closing delay.
    if (r.accepted && r.expiresAtMs > nowMs + timing_.closingMs) r.expiresAtMs = nowMs + timing_.idleMs;
}

void RequestTable::closeSoon(Request& r, std::int64_t nowMs)
{
    r.answered = true;
    // The min keeps an earlier deadline: a pending request due in 3 s stays due in 3 s rather than
    // 10.
    r.expiresAtMs = std::min(r.expiresAtMs, nowMs + timing_.closingMs);
}

void RequestTable::sweep(std::int64_t nowMs)
{
    std::erase_if(requests_, [&](const auto& entry) { return entry.second.expiresAtMs <= nowMs; });
}

}  // namespace pv::server
