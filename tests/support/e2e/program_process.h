#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// The real `peraview` program started by a test: its own profile and configuration folder, the
// service it is pointed at, standard error in a log file the test reads back.
class ProgramProcess final {
public:
    struct Options {
        std::string profile;               // PERAVIEW_PROFILE
        std::filesystem::path home;        // XDG_CONFIG_HOME and friends live here
        std::string signalingUrl;          // PERAVIEW_SIGNALING_URL
        std::string caFile;                // PERAVIEW_CA_FILE
        std::vector<std::string> args;     // command-line arguments
        std::map<std::string, std::string> env;  // more variables
    };

    explicit ProgramProcess(Options options);
    ~ProgramProcess();  // SIGTERM, then SIGKILL after 10 s
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string logText() const;
    // Waits until the log has a line containing `text`; the first such line, or none after the limit.
    std::optional<std::string> waitForLog(const std::string& text,
                                          std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The exit code once it ended by itself within the limit; none while it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    // SIGTERM and the exit code (-1 when it had to be killed).
    int stop();

    // Runs the program with these options to its end: the exit code (none after the limit).
    static std::optional<int> runToExit(Options options, std::chrono::milliseconds limit);
    // The writes a preferences file (JSON object) for a profile before its first start.
    static void writePreferences(const std::filesystem::path& configHome, const std::string& profile,
                                 const std::string& json);

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::optional<int> exit_;
};

}  // namespace pv::test
