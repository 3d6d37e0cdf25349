/*
 * Formats and emits the service log. Each write is filtered by level, then built as "<UTC time>
 * <level> <text>" and handed, under a mutex, either to the sink or to standard error with a
 * newline and a flush. levelName is shared by the formatter and parseLogLevel, so every printed
 * level name is also accepted when parsing.
 */
#include "server/log/server_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pv::server {
namespace {

const char* levelName(LogLevel level)
{
    switch (level) {
        case LogLevel::trace:
            return "trace";
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warn:
            return "warn";
        case LogLevel::error:
            return "error";
    }
    // Reached only for a value outside the five enumerators.
    return "?";
}

std::string timeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    // The milliseconds come from the same time point as the seconds, so they agree: an epoch time
    // of ...123 ms prints ".123".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // gmtime_r fills the caller's tm instead of a shared buffer, which matters because several
    // threads log at once.
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

std::optional<LogLevel> parseLogLevel(std::string_view text)
{
    // Matching is exact and case-sensitive, so "INFO" is rejected; "warning" is the one extra
    // spelling.
    for (LogLevel l : {LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::error})
        if (text == levelName(l)) return l;
    if (text == "warning") return LogLevel::warn;
    return std::nullopt;
}

ServerLog::ServerLog(LogLevel level, Sink sink) : level_(level), sink_(std::move(sink)) {}

void ServerLog::write(LogLevel level, std::string_view text)
{
    // Lines below the threshold return before any formatting work is done.
    if (!enabled(level)) return;
    std::string line = timeStamp();
    line += ' ';
    line += levelName(level);
    line += ' ';
    line += text;
    // Only the output is serialized; formatting runs unlocked, so two lines can reach the output
    // in a different order than their time stamps.
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(line);
        return;
    }
    // Sink lines carry no newline; the stderr path adds one and flushes every line so nothing
    // stays buffered if the process dies.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace pv::server
