/*
 * Gives each end-to-end test its own world: a fresh folder, a server process started with a
 * development certificate kept in that folder, and helpers that seed a profile's preferences,
 * point the program at the server, read its device ID from the log, and find, raise or move its X
 * window. The constructor starts the server and the destructor stops it before deleting the
 * folder. Every window helper goes through windowOf, which asks xdotool for the process's first
 * visible window of at least 200 by 60 pixels.
 */
#include "tests/e2e/program_fixture.h"

#include "tests/support/artifacts.h"

#include <cstdio>
#include <cstdlib>

namespace pv::test {

ProgramTest::ProgramTest() : ProgramTest(std::vector<std::string>{}) {}

// The certificate option comes first and the test's own server arguments are appended after it.
ProgramTest::ProgramTest(std::vector<std::string> serverArgs) : dir(freshTestDir("pv-e2e"))
{
    std::vector<std::string> args{"--dev-cert", (dir / "cert").string()};
    args.insert(args.end(), serverArgs.begin(), serverArgs.end());
    server = std::make_unique<server::ServerProcess>(dir / "server", std::move(args));
}

ProgramTest::~ProgramTest()
{
    // The server is stopped before its folder is removed; the error_code form of remove_all keeps
    // a failed removal from throwing out of the destructor.
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

ProgramProcess::Options ProgramTest::options(const std::string& profile, const std::string& locale,
                                             const std::string& theme, std::vector<std::string> args)
{
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path prefs = home / "config" / ("peraview-" + profile) / "preferences.json";
    // Preferences are written only when the file is absent, so a later options() call for the same
    // profile keeps whatever the program has stored since.
    if (!std::filesystem::exists(prefs)) {
        // The settings object is stored as a JSON string inside the outer object, so its quotes
        // are escaped; for fr and light the file holds
        // {"pv.settings":"{\"locale\":\"fr\",\"theme_mode\":\"light\"}"}.
        const std::string settings = "{\\\"locale\\\":\\\"" + locale + "\\\",\\\"theme_mode\\\":\\\"" + theme + "\\\"}";
        ProgramProcess::writePreferences(home, profile, "{\"pv.settings\":\"" + settings + "\"}");
    }
    ProgramProcess::Options o;
    o.profile = profile;
    o.home = home;
    o.signalingUrl = server->wsUrl();
    o.caFile = server->caFile();
    // The account service is the same server: https://host:port/v1 beside wss://host:port/v1/ws.
    const std::string ws = server->wsUrl();
    const auto path = ws.find('/', ws.find("://") + 3);
    o.env["PERAVIEW_API_URL"] = "https" + ws.substr(3, path - 3) + "/v1";
    o.args = std::move(args);
    return o;
}

std::string ProgramTest::registeredId(const ProgramProcess& p)
{
    const auto line = p.waitForLog("registered: ");
    if (!line) return {};
    // 12 is the length of "registered: "; the ID is taken as the next 9 characters.
    return line->substr(line->find("registered: ") + 12, 9);
}

namespace {
// The program's visible window: not its tray icon (an XEmbed window of a few pixels in the tray) nor
// a menu. The compact host window (400 x 76) counts.
std::string windowOf(pid_t pid)
{
    // ${WIDTH:-0} turns a window whose geometry could not be read into a zero size, so it is
    // skipped; the first window that is large enough is printed and the loop stops.
    const std::string command = "for w in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                " 2>/dev/null); do eval $(xdotool getwindowgeometry --shell $w 2>/dev/null); "
                                "[ \"${WIDTH:-0}\" -ge 200 ] && [ \"${HEIGHT:-0}\" -ge 60 ] && { echo $w; break; }; done";
    std::string out = commandOutput(command);
    // Only the first line is kept and trailing spaces are trimmed, so the result is an empty
    // string when no window qualifies.
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
}  // namespace

bool ProgramTest::hasVisibleWindow(pid_t pid) { return !windowOf(pid).empty(); }

std::string ProgramTest::windowId(pid_t pid) { return windowOf(pid); }

void ProgramTest::raise(pid_t pid)
{
    const std::string window = windowOf(pid);
    if (window.empty()) return;
    // --sync waits until the window is active; the exit status is not checked, and the pause gives
    // the window manager time to finish.
    [[maybe_unused]] const int rc = std::system(("xdotool windowactivate --sync " + window + " >/dev/null 2>&1").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void ProgramTest::place(pid_t pid, int x, int y)
{
    const std::string window = windowOf(pid);
    if (window.empty()) return;
    const std::string command =
        "xdotool windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

AtspiNode ProgramTest::navItem(const AtspiNode& app, const std::string& name) const
{
    AtspiNode best;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls for up to 15 s, 100 ms apart, keeping the match with the smallest x; returns an empty
    // node if no matching name appears in time.
    while (!best && std::chrono::steady_clock::now() < deadline) {
        for (const AtspiNode& n : tree.findAll(app, [&](const AtspiNode& x) { return x.name() == name; }))
            if (!best || n.extents().x() < best.extents().x()) best = n;
        if (!best) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return best;
}

bool ProgramTest::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The do-while checks the condition at least once, even with a zero limit, and it is not
    // checked again after the final sleep.
    do {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void ProgramTest::saveScreenshot(const std::string& name)
{
    const std::string path = artifactPath(name);
    // A failed capture is only reported on stderr; the test carries on.
    if (!screenshot(path)) std::fprintf(stderr, "screenshot failed: %s\n", path.c_str());
}

}  // namespace pv::test
