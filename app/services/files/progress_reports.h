#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace pv {

// How the sending side of one transfer reads the receiver's "progress" reports.
//
// The receiver reports its offset after each chunk that reaches or crosses a multiple of 1 MiB, and
// whenever a chunk does not start where it stands. Up to the channel's buffered cap is in flight, so
// an ordinary report names an offset the sender passed long ago; rewinding on it would resend
// megabytes and make the receiver answer every resent chunk with another report. So the sender
// rewinds only on a report that none of the chunks sent since its last repositioning explains, and
// ignores the repeats of a report it already rewound to (the receiver answers each chunk that was
// still in flight with the same offset). The receiver's offset never goes back, so a report at or
// before the last rewind is always such a repeat.
//
// Plain logic, no I/O; one per sending transfer.
class ProgressReports final {
public:
    static constexpr std::uint64_t interval = 1'048'576;

    // Whether a receiver reports after writing the bytes [begin, end).
    static bool reportsAfter(std::uint64_t begin, std::uint64_t end) { return begin / interval != end / interval; }

    // Call for every chunk sent, in order.
    void chunkSent(std::uint64_t begin, std::uint64_t end);
    // The offset to go on sending from, or none when the report needs no action.
    std::optional<std::uint64_t> rewindFor(std::uint64_t reported);

private:
    std::deque<std::uint64_t> expected_;  // report offsets still to come for the chunks sent, ascending
    std::optional<std::uint64_t> lastRewind_;
};

}  // namespace pv
