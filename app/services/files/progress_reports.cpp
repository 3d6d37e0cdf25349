/*
 * Tracks the report offsets the receiver owes for the chunks sent and decides which report calls
 * for a rewind.
 */
#include "app/services/files/progress_reports.h"

#include <algorithm>

namespace pv {

void ProgressReports::chunkSent(std::uint64_t begin, std::uint64_t end)
{
    if (reportsAfter(begin, end)) expected_.push_back(end);
}

std::optional<std::uint64_t> ProgressReports::rewindFor(std::uint64_t reported)
{
    const auto match = std::find(expected_.begin(), expected_.end(), reported);
    if (match != expected_.end()) {
        // A matching report also accounts for every earlier expected offset, so all up to and
        // including it are dropped.
        expected_.erase(expected_.begin(), match + 1);
        return std::nullopt;
    }
    if (lastRewind_ && reported <= *lastRewind_) return std::nullopt;
    expected_.clear();
    lastRewind_ = reported;
    return reported;
}

}  // namespace pv
