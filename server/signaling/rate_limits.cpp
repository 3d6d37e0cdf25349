/*
 * Two rate limits that take the current time from the caller. TokenBucket refills continuously
 * from the milliseconds that have passed. AttemptLimiter keeps, for each key, the times of its
 * recent attempts and counts them against a sliding window.
 */
#include "server/signaling/rate_limits.h"

#include <algorithm>

namespace pv::server {

TokenBucket::TokenBucket(double rate, double burst, std::int64_t nowMs)
    : rate_(rate), burst_(burst), tokens_(burst), lastMs_(nowMs)
{
}

bool TokenBucket::take(std::int64_t nowMs)
{
    // If the clock stands still or goes back, no tokens are added and lastMs_ stays where it is,
    // so time never runs backward inside the bucket.
    if (nowMs > lastMs_) {
        // The refill is proportional to the elapsed time: with rate 5 and 400 ms elapsed, 5 * 400
        // / 1000 = 2 tokens are added, capped at burst_.
        tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(nowMs - lastMs_) / 1000.0);
        lastMs_ = nowMs;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

AttemptLimiter::AttemptLimiter(int maxAttempts, std::int64_t windowMs) : maxAttempts_(maxAttempts), windowMs_(windowMs)
{
}

std::optional<std::int64_t> AttemptLimiter::attempt(const std::string& key, std::int64_t nowMs)
{
    auto& times = attempts_[key];
    // The times are kept oldest first, so the expired ones form a prefix. With a 60000 ms window
    // at now 100000, a time of 40000 is dropped and 40001 is kept.
    const auto firstLive =
        std::find_if(times.begin(), times.end(), [&](std::int64_t t) { return t > nowMs - windowMs_; });
    times.erase(times.begin(), firstLive);
    if (static_cast<int>(times.size()) < maxAttempts_) {
        times.push_back(nowMs);
        return std::nullopt;
    }
    // The oldest kept attempt is the first to leave the window. For example, front 50000, window
    // 60000 and now 100500 give 9500 ms, which rounds up to 10 s.
    const std::int64_t waitMs = times.front() + windowMs_ - nowMs;
    return std::max<std::int64_t>(1, (waitMs + 999) / 1000);
}

void AttemptLimiter::prune(std::int64_t nowMs)
{
    // The newest time is at the back, so a key is forgotten once even its newest attempt has left
    // the window.
    std::erase_if(attempts_,
                  [&](const auto& entry) { return entry.second.empty() || entry.second.back() <= nowMs - windowMs_; });
}

}  // namespace pv::server
