/*
 * Keeps, per transfer ID, a deque of (time, bytes done) samples covering about `window`, and
 * derives the speed from its first and last sample.
 */
#include "app/ui/session/transfer_rate.h"

#include <cmath>

namespace pv {

void TransferRate::sample(const std::string& id, std::uint64_t bytesDone, const DateTime& now)
{
    auto& list = samples_[id];
    // A transfer that went back (resumed elsewhere) starts its measure again.
    if (!list.empty() && bytesDone < list.back().second) list.clear();
    if (!list.empty() && list.back().second == bytesDone && list.back().first.isAtSameMomentAs(now)) return;
    // Older samples are then trimmed past the window, but two always remain, so a stalled transfer
    // keeps a span.
    list.emplace_back(now, bytesDone);
    while (list.size() > 2 && now - list.front().first > window) list.pop_front();
}

std::optional<double> TransferRate::bytesPerSecond(const std::string& id) const
{
    const auto it = samples_.find(id);
    if (it == samples_.end() || it->second.size() < 2) return std::nullopt;
    const auto& [t0, b0] = it->second.front();
    const auto& [t1, b1] = it->second.back();
    const auto span = t1 - t0;
    if (span < shortest) return std::nullopt;
    // Bytes never fall between samples because sample clears on a drop; 1,500,000 bytes over 1.5 s
    // gives 1,000,000 per second.
    return static_cast<double>(b1 - b0) / std::chrono::duration<double>(span).count();
}

std::optional<std::int64_t> TransferRate::secondsLeft(const std::string& id, std::uint64_t bytesDone,
                                                      std::uint64_t size) const
{
    const std::optional<double> speed = bytesPerSecond(id);
    if (!speed || *speed <= 0) return std::nullopt;
    const std::uint64_t left = size > bytesDone ? size - bytesDone : 0;
    // Rounded up: 2.5 MB left at 1 MB/s gives 3 seconds.
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(left) / *speed));
}

}  // namespace pv
