/*
 * Recognises input tags and rate-limits the host's input log line: record counts every call but
 * writes only on the first and then once interval has passed since the last write.
 */
#include "app/services/session/host_input_log.h"

#include "app/engine/debug_log.h"

#include <array>
#include <string>

namespace pv {

bool HostInputLog::isInput(std::string_view tag)
{
    static constexpr std::array<std::string_view, 7> tags = {"mouse_move", "mouse_down", "mouse_up", "wheel",
                                                             "key_down",   "key_up",     "key_combo"};
    for (const auto t : tags) {
        if (t == tag) return true;
    }
    return false;
}

void HostInputLog::record(std::string_view tag, const DateTime& now, std::string_view controllerId, bool control)
{
    ++count_;
    // For example, inputs at 0 s, 4 s and 11 s write twice, at 0 s with count 1 and at 11 s with
    // count 3.
    if (lastLogged_ && now - *lastLogged_ < interval) return;
    lastLogged_ = now;
    debugLog("peraview: host: " + std::to_string(count_) + " input(s) received from " + std::string(controllerId) +
             " (last " + std::string(tag) + ", control=" + (control ? "true" : "false") + ", injector=true)");
}

}  // namespace pv
