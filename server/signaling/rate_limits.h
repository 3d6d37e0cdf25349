#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pv::server {

// A token bucket: `rate` tokens per second, at most `burst` kept. Not thread-safe.
class TokenBucket final {
public:
    TokenBucket(double rate, double burst, std::int64_t nowMs);
    // Takes one token; false when none is left.
    bool take(std::int64_t nowMs);

private:
    double rate_, burst_, tokens_;
    std::int64_t lastMs_;
};

// At most `maxAttempts` per sliding window for each key (one controller to one host). Not
// thread-safe.
class AttemptLimiter final {
public:
    AttemptLimiter(int maxAttempts, std::int64_t windowMs);

    // Records the attempt and gives no value when it is allowed; otherwise the whole seconds to
    // wait (at least 1), and the refused attempt is not recorded.
    std::optional<std::int64_t> attempt(const std::string& key, std::int64_t nowMs);
    // Forgets keys whose attempts have all left the window.
    void prune(std::int64_t nowMs);
    std::size_t keyCountForTests() const { return attempts_.size(); }

private:
    int maxAttempts_;
    std::int64_t windowMs_;
    // The times of the attempts still in the window, oldest first (at most maxAttempts each).
    std::unordered_map<std::string, std::vector<std::int64_t>> attempts_;
};

}  // namespace pv::server
