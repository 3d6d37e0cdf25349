#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pv::server {

enum class LogLevel { trace, debug, info, warn, error };

std::optional<LogLevel> parseLogLevel(std::string_view text);

// The service's log: one line per call with a UTC time stamp and the level, to standard error (or
// a sink in tests). Thread-safe. Never pass a device token, a key or a secret.
class ServerLog final {
public:
    using Sink = std::function<void(std::string_view line)>;

    explicit ServerLog(LogLevel level = LogLevel::info, Sink sink = {});

    bool enabled(LogLevel level) const { return level >= level_; }
    void write(LogLevel level, std::string_view text);

    void debug(std::string_view text) { write(LogLevel::debug, text); }
    void info(std::string_view text) { write(LogLevel::info, text); }
    void warn(std::string_view text) { write(LogLevel::warn, text); }
    void error(std::string_view text) { write(LogLevel::error, text); }

private:
    LogLevel level_;
    Sink sink_;
    std::mutex mutex_;
};

}  // namespace pv::server
