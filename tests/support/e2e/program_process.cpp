/*
 * Starts the program under test in a forked child with an environment built from the parent's,
 * redirected into the test's home folders, and with standard output and error sent to a log file.
 * waitForLog polls that file. waitExit and stop reap the child with waitpid and cache the result
 * in exit_, so an ended process is never waited on or signalled again. The destructor stops a
 * process whose end has not been seen yet.
 */
#include "tests/support/e2e/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pv::test {

ProgramProcess::ProgramProcess(Options o)
{
    std::filesystem::create_directories(o.home);
    // The name holds the profile, this process's id and the object's address, so two instances
    // with the same profile in one test get separate logs.
    log_ = o.home / ("peraview" + (o.profile.empty() ? std::string() : "-" + o.profile) + "-" +
                     std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log");
    // The parent's environment goes into a map so that the settings below and o.env replace
    // variables instead of duplicating them; o.env is applied last and wins.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["XDG_CONFIG_HOME"] = (o.home / "config").string();
    // The single-instance lock and socket live in XDG_RUNTIME_DIR, which run-isolated makes one per
    // test, so tests that run at the same time never see each other's programs.
    std::filesystem::create_directories(o.home / "tmp");
    env["TMPDIR"] = (o.home / "tmp").string();
    // The desktop entries the program writes (links, autostart) stay in the test's home.
    env["XDG_DATA_HOME"] = (o.home / "data").string();
    env["PERAVIEW_PROFILE"] = o.profile;
    env["PERAVIEW_SIGNALING_URL"] = o.signalingUrl;
    env["PERAVIEW_CA_FILE"] = o.caFile;
    env["PERAVIEW_STUN_HOST"] = "";
    env["PV_REDUCED_MOTION"] = "1";
    for (const auto& [k, v] : o.env) env[k] = v;
    // envp and argv point into these strings, which must stay alive until execve.
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{PV_PROGRAM_BINARY};
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps this descriptor out of the exec'd program; the dup2 copies on 1 and 2 are
    // not close-on-exec, so they survive.
    const int errFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // In the child, exit code 127 means execve failed.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(errFd, 1);
        ::dup2(errFd, 2);
        ::execve(PV_PROGRAM_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errFd);
    // The parent's copy of the log descriptor is closed before a fork failure is thrown.
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

ProgramProcess::~ProgramProcess()
{
    if (!exit_ && pid_ > 0) stop();
}

std::string ProgramProcess::logText() const
{
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Rereads the whole log on each 20 ms pass and returns the first line that contains the text.
std::optional<std::string> ProgramProcess::waitForLog(const std::string& text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::istringstream lines(logText());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Polls with WNOHANG every 10 ms. A death by signal is recorded as -1. Once cached, exit_ is
// returned without calling waitpid again.
std::optional<int> ProgramProcess::waitExit(std::chrono::milliseconds limit)
{
    if (exit_) return exit_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exit_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Sends SIGTERM and waits up to 10 s; if that fails, sends SIGKILL and waits 5 s, then records -1
// either way.
int ProgramProcess::stop()
{
    if (exit_) return *exit_;
    ::kill(pid_, SIGTERM);
    if (auto code = waitExit(std::chrono::seconds(10))) return *code;
    ::kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(5));
    exit_ = -1;
    return -1;
}

// If the limit passes first, the local object's destructor stops the still-running program.
std::optional<int> ProgramProcess::runToExit(Options options, std::chrono::milliseconds limit)
{
    ProgramProcess p(std::move(options));
    return p.waitExit(limit);
}

void ProgramProcess::writePreferences(const std::filesystem::path& configHome, const std::string& profile,
                                      const std::string& json)
{
    // This matches the constructor's XDG_CONFIG_HOME of home/config, so pass the same home. An
    // empty profile gives the folder without a suffix.
    const auto folder = configHome / "config" / (profile.empty() ? "peraview" : "peraview-" + profile);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "preferences.json") << json;
}

}  // namespace pv::test
