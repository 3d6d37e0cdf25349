#pragma once

#include "app/util/date_time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// Counts the input messages a host receives and logs the count on the first one and afterwards at
// most once every 10 seconds, so a busy session leaves a trace without flooding the log.
class HostInputLog final {
public:
    static constexpr std::chrono::seconds interval{10};

    // True for the tags that carry input ("mouse_move", "mouse_down", "mouse_up", "wheel",
    // "key_down", "key_up", "key_combo").
    static bool isInput(std::string_view tag);

    // Counts an input message; writes the log line when one is due.
    void record(std::string_view tag, const DateTime& now, std::string_view controllerId, bool control);

    std::int64_t count() const { return count_; }

private:
    std::int64_t count_ = 0;
    std::optional<DateTime> lastLogged_;
};

}  // namespace pv
