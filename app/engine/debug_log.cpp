/*
 * Writes debug lines to standard error or to a test sink. One mutex guards both the sink swap and
 * each write.
 */
#include "app/engine/debug_log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace pv {
namespace {
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
std::function<void(std::string_view)>& sink()
{
    static std::function<void(std::string_view)> s;
    return s;
}
}  // namespace

void debugLog(std::string_view line)
{
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    // The newline is appended first so each line leaves in a single fwrite call.
    std::string out(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void setDebugLogSinkForTests(std::function<void(std::string_view)> s)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

}  // namespace pv
