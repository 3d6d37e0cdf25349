#pragma once

#include "app/engine/debug_log.h"

#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Collects the debug-log lines written while it lives (instead of standard error).
class DebugLogCapture {
public:
    DebugLogCapture()
    {
        setDebugLogSinkForTests([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~DebugLogCapture() { setDebugLogSinkForTests({}); }
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    std::vector<std::string> lines;
};

}  // namespace pv
