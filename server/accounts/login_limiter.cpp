/*
 * Keeps a per-key lockout. fail records a failure and, once the free failures are used up, sets a
 * lock whose length doubles with each further failure. wait reports the seconds left of a lock,
 * rounded up, and succeed and prune drop entries. Each method reads the steady clock before it
 * takes the mutex, and touches the shared map only while holding it.
 */
#include "server/accounts/login_limiter.h"

#include <algorithm>

namespace pv::server {

std::optional<std::int64_t> LoginLimiter::wait(const std::string& key) const
{
    const std::int64_t now = clock_.steadyMs();
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.lockedUntilMs <= now) return std::nullopt;
    // The lock is still running here, so the difference is at least 1 ms and rounds up. For
    // example, 1500 ms left gives (1500 + 999) / 1000 = 2 seconds.
    return std::max<std::int64_t>(1, (it->second.lockedUntilMs - now + 999) / 1000);
}

void LoginLimiter::fail(const std::string& key)
{
    const std::int64_t now = clock_.steadyMs();
    std::lock_guard lock(mutex_);
    Entry& e = entries_[key];
    // An old entry restarts from zero if its last failure is at least forgetAfterMs ago and no
    // lock is pending, so failures far apart never add up.
    if (e.failures > 0 && now - e.lastFailureMs >= policy_.forgetAfterMs && e.lockedUntilMs <= now) e = Entry{};
    ++e.failures;
    e.lastFailureMs = now;
    const int over = e.failures - policy_.freeFailures;
    if (over <= 0) return;
    std::int64_t delay = policy_.firstDelayMs;
    // With the default policy, failure 6 (over = 1) locks for 1 s and failure 8 for 4 s. Doubling
    // stops once the delay reaches the maximum, so it cannot overflow.
    for (int i = 1; i < over && delay < policy_.maxDelayMs; ++i) delay *= 2;
    e.lockedUntilMs = now + std::min(delay, policy_.maxDelayMs);
}

void LoginLimiter::succeed(const std::string& key)
{
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

void LoginLimiter::prune()
{
    const std::int64_t now = clock_.steadyMs();
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& item) {
        return item.second.lockedUntilMs <= now && now - item.second.lastFailureMs >= policy_.forgetAfterMs;
    });
}

std::size_t LoginLimiter::keyCountForTests() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace pv::server
