#pragma once

#include "server/signaling/server_clock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pv::server {

// Failed sign-ins counted per key (an account, a client address). The first `freeFailures` cost
// nothing; each further one locks the key for twice as long as the one before, from `firstDelay`
// up to `maxDelay`. A key forgets its failures `forgetAfter` after the last one, or at a success.
// Thread-safe.
class LoginLimiter final {
public:
    struct Policy {
        int freeFailures = 5;
        std::int64_t firstDelayMs = 1'000;
        std::int64_t maxDelayMs = 15 * 60'000;
        std::int64_t forgetAfterMs = 60 * 60'000;
    };

    LoginLimiter(Policy policy, const ServerClock& clock) : policy_(policy), clock_(clock) {}

    // The whole seconds left (at least 1) while the key is locked; no value when it may try.
    std::optional<std::int64_t> wait(const std::string& key) const;
    void fail(const std::string& key);
    void succeed(const std::string& key);
    // Forgets keys that are neither locked nor recent.
    void prune();

    std::size_t keyCountForTests() const;

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailureMs = 0;
        std::int64_t lockedUntilMs = 0;
    };

    Policy policy_;
    const ServerClock& clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace pv::server
