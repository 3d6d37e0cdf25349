#pragma once

#include "app/util/date_time.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace pv {

// The speed of file transfers from their progress over the last few seconds, and the time left at
// that speed. Fed with each transfer's bytes done whenever the list changes.
class TransferRate final {
public:
    static constexpr std::chrono::seconds window{3};
    // A speed needs at least this much time between the first and the last sample.
    static constexpr std::chrono::milliseconds shortest{500};

    void sample(const std::string& id, std::uint64_t bytesDone, const DateTime& now);
    void forget(const std::string& id) { samples_.erase(id); }
    // Bytes per second; none until enough time has passed.
    std::optional<double> bytesPerSecond(const std::string& id) const;
    // Whole seconds left, rounded up; none without a speed above zero.
    std::optional<std::int64_t> secondsLeft(const std::string& id, std::uint64_t bytesDone, std::uint64_t size) const;

private:
    std::map<std::string, std::deque<std::pair<DateTime, std::uint64_t>>> samples_;
};

}  // namespace pv
