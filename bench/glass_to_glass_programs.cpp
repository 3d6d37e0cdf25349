/*
 * Runs the real host and controller programs against a real signaling server, measures
 * glass-to-glass latency through them, and repeats the session over a loopback that is shaped, cut
 * and then freed. ProgramSession starts the server and both programs, reads the host's session
 * password through the accessibility tree and the clipboard, clicks the controller through the
 * connect and confirm steps, and places the Probe over the block and strip where they appear in
 * the remote view. Everything else needs a successful ProgramSession::start() first: Meters,
 * SendRateLog and both measure functions read session.host, session.controller, flipper and probe.
 * measureThroughPrograms samples each flipper region with Meters. measureImpairedLink shapes the
 * host's UDP with tc and nft, then polls SendRateLog and OfferedMeter until the figures are
 * printed.
 */
#include "glass_to_glass_programs.h"

#include "glass_to_glass_scene.h"
#include "webrtc_bench_support.h"

#include "tests/server/integration/server_process.h"
#include "tests/support/e2e/atspi_tree.h"
#include "tests/support/e2e/program_process.h"
#include "tests/support/network_namespace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace pv::bench {
namespace {

using namespace std::chrono_literals;
using test::AtspiNode;
using test::AtspiTree;
using test::ProgramProcess;
using test::commandOutput;

// User and system CPU seconds of another process, from /proc.
double cpuSecondsOf(pid_t pid)
{
    // The command name in field 2 sits in parentheses and may itself contain spaces or ')', so
    // parsing starts after the last ')'. An unreadable file (the process is gone) leaves the
    // string empty and gives 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping ") " makes the first token field 3 (the state), which is why the counter starts at
    // 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        // Fields 14 and 15 are utime and stime in clock ticks. For example, 250 + 50 ticks at 100
        // ticks per second gives 3.0 s.
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) {
            stime = std::atof(field.c_str());
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Bytes sent over loopback in this network namespace (/proc/net/dev is the namespace's own; /sys is
// not remounted): the session's packets both ways, and the little the signaling adds.
double loopbackBytes()
{
    // Reports 0 when the namespace has no "lo" device, so rates built on it read as 0 rather than
    // failing.
    for (const test::NetworkDevice& d : test::networkDevices())
        if (d.name == "lo") return d.sentBytes;
    return 0;
}

void quiet(const std::string& command)
{
    // The exit status is dropped: some of these commands fail harmlessly, for example deleting a
    // table that does not exist.
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// Real input on the given display.
void clickOn(const std::string& display, const QRect& where)
{
    const std::string saved = std::getenv("DISPLAY");
    // xdotool-style input follows DISPLAY, so the click is sent to the given display. The host's
    // display is restored afterwards so that later clicks and the flipper keep using it.
    setenv("DISPLAY", display.c_str(), 1);
    test::clickAt(where);
    setenv("DISPLAY", saved.c_str(), 1);
}

// Where a point of the host's 1920x1080 screen appears in the remote view (letterboxed in it).
QPoint shownAt(const QRect& view, QPoint hostPoint, double& scale)
{
    // The picture keeps its 16:9 aspect ratio. Example: a 2048x1300 view at (0,0) gives scale
    // 1.0667 and a picture of 2048x1152 with 74 px bands above and below, so host point (960,540)
    // lands at (1024,650).
    scale = std::min(view.width() / 1920.0, view.height() / 1080.0);
    const double left = view.x() + (view.width() - 1920 * scale) / 2;
    const double top = view.y() + (view.height() - 1080 * scale) / 2;
    return {static_cast<int>(left + hostPoint.x() * scale), static_cast<int>(top + hostPoint.y() * scale)};
}

// The latest "send rate N kbit/s" the host logged, and when this program first read each new one.
class SendRateLog final {
public:
    explicit SendRateLog(const ProgramProcess& host) : host_(host) {}
    void poll()
    {
        // Each poll re-reads the whole log, which assumes the log only grows. Matching lines
        // already recorded are skipped by their position, so an entry's time is when a poll first
        // saw it, not when the host wrote it.
        std::istringstream lines(host_.logText());
        std::size_t index = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("send rate ");
            if (at == std::string::npos) continue;
            if (index++ < entries_.size()) continue;
            // The offset 10 is the length of "send rate ". atoi stops at the first non-digit, so "
            // kbit/s" is ignored.
            entries_.push_back({nowUs(), std::atoi(line.c_str() + at + 10)});
        }
    }
    struct Entry {
        std::int64_t atUs;
        int kbits;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    // Returns 0 until the host has logged a rate; the caller uses this to mean the mode's top
    // rate.
    int latest() const { return entries_.empty() ? 0 : entries_.back().kbits; }

private:
    const ProgramProcess& host_;
    std::vector<Entry> entries_;
};

// The two programs in one session, the flipper on the host's screen and the probe on the
// controller's window.
class ProgramSession final {
public:
    // Teardown order matters: the probe was built over the flipper, so it goes first. The
    // controller stops before the host, and the server, which both programs talk to, stops after
    // both. Only then is the temporary folder removed.
    ~ProgramSession()
    {
        probe.reset();
        controller.reset();
        host.reset();
        flipper.reset();
        server.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    bool start()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display) return fail("no DISPLAY (run through tests/support/run-isolated, see the head of the source)");
        hostDisplay = display;
        if (!controllerDisplay.start(2048, 1300)) return fail("cannot start Xvfb for the controller");
        char pattern[] = "/tmp/pv-g2g-XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer in place, so the pattern variable then holds
        // the created folder's path.
        if (!::mkdtemp(pattern)) return fail("no temporary folder");
        dir = pattern;
        // The server must exist before options() runs, because options() reads its WebSocket URL
        // and CA file.
        server = std::make_unique<server::ServerProcess>(dir / "server",
                                                         std::vector<std::string>{"--dev-cert", (dir / "cert").string()});

        // The host takes a request with its session password at once; no compact window over the screen.
        ProgramProcess::Options hostOptions =
            options("host", R"("locale":"fr","theme_mode":"light","auto_accept_session_password":true,"mini_when_hosted":false)");
        // The host has no DISPLAY override, so it inherits the display being flipped.
        host.emplace(hostOptions);
        const AtspiNode hostApp = tree.application(host->pid());
        const auto registered = host->waitForLog("registered: ");
        if (!hostApp || !registered) return fail("the host program did not register:\n" + host->logText());
        // The offset 12 is the length of "registered: ", and the following 9 characters are taken
        // as the host's id.
        const std::string hostId = registered->substr(registered->find("registered: ") + 12, 9);
        const std::string password = sessionPassword(hostApp);
        if (password.empty()) return fail("no session password from the host's invitation\n" + tree.dump(hostApp));

        flipper = std::make_unique<Flipper>(hostDisplay);

        // The controller opens a link to the host: the connect sheet comes filled in.
        ProgramProcess::Options ctlOptions = options("ctl", R"("locale":"en","theme_mode":"dark")");
        ctlOptions.env["DISPLAY"] = controllerDisplay.name();
        // The controller is handed a link carrying the id and password, so its connect sheet needs
        // no typing.
        ctlOptions.args = {"peraview://" + hostId + "?pw=" + password};
        controller.emplace(ctlOptions);
        const AtspiNode ctlApp = tree.application(controller->pid());
        if (!ctlApp) return fail("the controller program did not start:\n" + controller->logText());
        // No window manager there: the window gets the whole display.
        const std::string onController = "DISPLAY=" + controllerDisplay.name() + " ";
        std::string window;
        // Tries up to 100 times, 100 ms apart (about 10 s), for a visible window of the
        // controller's pid. A trailing newline is trimmed so the id can be pasted into the next
        // commands.
        for (int i = 0; i < 100 && window.empty(); ++i) {
            window = commandOutput(onController + "xdotool search --onlyvisible --pid " + std::to_string(controller->pid()) +
                                   " 2>/dev/null | head -n1");
            while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        // The move and resize make the window exactly cover the 2048x1300 Xvfb screen started
        // above.
        quiet(onController + "xdotool windowmove " + window + " 0 0 >/dev/null 2>&1");
        quiet(onController + "xdotool windowsize " + window + " 2048 1300 >/dev/null 2>&1");

        const AtspiNode connect = tree.findLastByName(ctlApp, "Connect", "push button", 30s);
        if (!connect) return fail("no connect sheet\n" + tree.dump(ctlApp) + controller->logText());
        // The pause and the second lookup of the button let the sheet settle, so the click uses
        // the button's final position.
        std::this_thread::sleep_for(500ms);
        clickOn(controllerDisplay.name(), tree.findLastByName(ctlApp, "Connect", "push button").extents());
        // The session can take a while to negotiate, which is why this wait is longer (40 s) than
        // the others.
        const AtspiNode ok = tree.findByName(ctlApp, "OK", "push button", 40s);
        if (!ok) return fail("the session did not start\n" + tree.dump(ctlApp) + controller->logText() + host->logText());
        clickOn(controllerDisplay.name(), ok.extents());
        const AtspiNode view = tree.findByName(ctlApp, "Remote screen", {}, 15s);
        if (!view) return fail("no remote view\n" + tree.dump(ctlApp));
        // Waits for the layout to settle before reading the view's size; the reading is repeated
        // after any resize below.
        std::this_thread::sleep_for(2s);
        viewRect = tree.findByName(ctlApp, "Remote screen").extents();
        // The resize happens only when the view is wider than 1920 and at least 1080 tall, so it
        // shrinks and never grows the window.
        if (std::getenv("PV_BENCH_SCALED") == nullptr && viewRect.width() > 1920 && viewRect.height() >= 1080) {
            // The picture at 100 %, as a helper on a larger screen sees it: the window shrunk by the
            // view's excess (PV_BENCH_SCALED=1 keeps the whole display and a scaled picture).
            const int w = 2048 - (viewRect.width() - 1920), h = 1300 - (viewRect.height() - 1080);
            quiet(onController + "xdotool windowsize " + window + " " + std::to_string(w) + " " + std::to_string(h) +
                  " >/dev/null 2>&1");
            std::this_thread::sleep_for(2s);
            viewRect = tree.findByName(ctlApp, "Remote screen").extents();
        }

        const QPoint block = shownAt(viewRect, {blockX + blockSize / 2, blockY + blockSize / 2}, scale);
        const QPoint strip = shownAt(viewRect, {regionX, regionY + regionH / 2}, scale);
        probe = std::make_unique<Probe>(
            controllerDisplay.name(),
            Probe::Where{block.x(), block.y(), std::max(3, static_cast<int>(20 * scale)), strip.x(), strip.y(),
                         static_cast<int>(regionW * scale)},
            *flipper);
        bool live = false;
        // Allows up to 20 s (200 times 100 ms) for the first flip to be seen, which proves the
        // whole path works before any phase is measured.
        for (int i = 0; i < 200 && !live; ++i) {
            std::this_thread::sleep_for(100ms);
            live = !probe->takeLatencies().empty();
        }
        if (!live) return fail("the flips never showed in the controller's window\n" + host->logText());
        return true;
    }

    bool fail(const std::string& why)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }

    std::string hostDisplay;
    SecondDisplay controllerDisplay;
    std::filesystem::path dir;
    std::unique_ptr<server::ServerProcess> server;
    AtspiTree tree;
    std::optional<ProgramProcess> host, controller;
    std::unique_ptr<Flipper> flipper;
    std::unique_ptr<Probe> probe;
    QRect viewRect;
    double scale = 1;

private:
    // Writes a per-profile preferences file under the shared temporary home and points the program
    // at this server.
    ProgramProcess::Options options(const std::string& profile, const std::string& settings)
    {
        const std::filesystem::path home = dir / "home";
        std::string escaped;
        // The settings become the JSON text stored as the string value of "pv.settings", so their
        // quotes must be escaped. Example: "locale":"en" becomes
        // {"pv.settings":"{\"locale\":\"en\"}"}.
        for (const char c : "{" + settings + "}") escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
        ProgramProcess::writePreferences(home, profile, "{\"pv.settings\":\"" + escaped + "\"}");
        ProgramProcess::Options o;
        o.profile = profile;
        o.home = home;
        o.signalingUrl = server->wsUrl();
        o.caFile = server->caFile();
        return o;
    }

    // The password in the host's invitation (Share invitation, then Copy: it goes to the clipboard).
    std::string sessionPassword(const AtspiNode& hostApp)
    {
        // The labels are in French because the host is started with locale "fr"; they must change
        // together with that setting.
        const AtspiNode share = tree.findByName(hostApp, "Partager l'invitation", "push button", 20s);
        if (!share) return {};
        test::clickAt(share.extents());
        // Waits up to 10 s for a second "Copier" node, because the button to click is the last one
        // found.
        for (int i = 0; i < 100; ++i) {
            if (tree.findAll(hostApp, [](const AtspiNode& n) { return n.name() == "Copier"; }).size() >= 2) break;
            std::this_thread::sleep_for(100ms);
        }
        const AtspiNode copy = tree.findLastByName(hostApp, "Copier", "push button");
        if (!copy) return {};
        test::clickAt(copy.extents());
        // Captures the six alphanumeric characters between "mot de passe " and the closing
        // parenthesis in the copied invitation text.
        const std::regex passwordIn("mot de passe ([A-Za-z0-9]{6})\\)");
        for (int i = 0; i < 100; ++i) {
            std::smatch m;
            const std::string text = test::clipboardText();
            if (std::regex_search(text, m, passwordIn)) {
                test::pressKey("Escape");
                // An empty return on any failure is what start() checks to report that no password
                // was found.
                return m[1];
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

// Snapshots the counters at construction or restart(); each getter divides the growth since then
// by the elapsed seconds. session.host and session.controller must be set.
struct Meters {
    explicit Meters(const ProgramSession& s) : session(s) { restart(); }
    void restart()
    {
        start = nowUs();
        bytes = loopbackBytes();
        hostCpu = cpuSecondsOf(session.host->pid());
        ctlCpu = cpuSecondsOf(session.controller->pid());
        ownCpu = processCpuSeconds();
    }
    double seconds() const { return static_cast<double>(nowUs() - start) / 1e6; }
    // Counts every byte sent on lo, which in this namespace carries both directions of the
    // session, so the figure covers both peers' traffic together.
    double mbits() const { return (loopbackBytes() - bytes) * 8 / seconds() / 1e6; }
    double hostCores() const { return (cpuSecondsOf(session.host->pid()) - hostCpu) / seconds(); }
    double ctlCores() const { return (cpuSecondsOf(session.controller->pid()) - ctlCpu) / seconds(); }
    double ownCores() const { return (processCpuSeconds() - ownCpu) / seconds(); }

    const ProgramSession& session;
    std::int64_t start = 0;
    double bytes = 0, hostCpu = 0, ctlCpu = 0, ownCpu = 0;
};

void printComparison()
{
    // Only tools that are missing get a line; an installed tool prints nothing here.
    for (const char* peer : {"x11vnc", "xtigervncviewer", "xrdp", "xfreerdp"})
        if (std::system((std::string("command -v ") + peer + " >/dev/null 2>&1").c_str()) != 0)
            std::printf("  %s: not installed, not measured\n", peer);
}

}  // namespace

int measureThroughPrograms(int seconds)
{
    ProgramSession session;
    if (!session.start()) return 1;
    std::printf("glass to glass through the programs: host program on %s (1920x1080), controller program on %s "
                "(view %dx%d, picture shown at %.2f), real peraview-server, balanced mode\n",
                session.hostDisplay.c_str(), session.controllerDisplay.name().c_str(), session.viewRect.width(),
                session.viewRect.height(), session.scale);
    std::this_thread::sleep_for(2s);
    bool ok = true;
    using Region = Flipper::Region;
    // Each phase runs in the same session, changing only what the flipper draws in the region.
    for (const Region region : {Region::still, Region::bars, Region::noise}) {
        session.flipper->region = region;
        // The 1 s pause lets the new region reach the controller before the counters are drained,
        // so a phase measures only its own flips.
        std::this_thread::sleep_for(1s);
        session.flipper->clear();
        session.probe->takeLatencies();
        session.probe->takeRegionChanges();
        // Meters starts after the drain, so CPU and bytes cover the same window as the latencies.
        Meters meters(session);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double elapsed = meters.seconds();
        const std::vector<double> latencies = session.probe->takeLatencies();
        const std::vector<std::int64_t> changes = session.probe->takeRegionChanges();
        const std::size_t flips = session.flipper->clear();
        std::printf("  %s: %zu of %zu flips seen, median %.1f ms, p95 %.1f ms, max %.1f ms; region %.1f fps seen; "
                    "%.2f Mbit/s on loopback; CPU host %.2f, controller %.2f cores (flipper and probe %.2f)\n",
                    region == Region::still  ? "idle"
                    : region == Region::bars ? "busy (800x600 moving bars)"
                                             : "busy (800x600 noise)",
                    latencies.size(), flips, percentile(latencies, 0.5),
                    percentile(latencies, 0.95), percentile(latencies, 1.0), perSecond(changes, elapsed),
                    meters.mbits(), meters.hostCores(), meters.ctlCores(), meters.ownCores());
        // The run fails if any phase saw no flip at all.
        ok = ok && !latencies.empty();
    }
    printComparison();
    printLoad();
    return ok ? 0 : 1;
}

namespace {

bool privateLoopback()
{
    // run-isolated --lan adds a veth pair whose both ends stay inside the namespace.
    const std::vector<test::NetworkDevice> devices = test::networkDevices();
    for (const test::NetworkDevice& d : devices)
        if (d.name != "lo" && d.name != "pv0" && d.name != "pv1") return false;
    // An empty device list also fails, as does a system where links cannot be shaped.
    return !devices.empty() && test::canShapeLinks();
}

// UDP bytes offered to loopback (counted before the loss and the shaping), from an nftables counter.
class OfferedMeter final {
public:
    OfferedMeter()
    {
        // Priority -10 runs before pv_impair's chain at priority 0, so dropped packets are counted
        // too. tc shaping happens later, at the device.
        quiet("nft add table inet pv_meter && nft add chain inet pv_meter out '{ type filter hook output priority -10; }' "
              "&& nft add rule inet pv_meter out meta l4proto udp counter");
    }
    // Deleting the table removes its counter, so each OfferedMeter starts again from zero.
    ~OfferedMeter() { quiet("nft delete table inet pv_meter 2>/dev/null"); }
    double bytes() const
    {
        const std::string out = commandOutput("nft list chain inet pv_meter out 2>/dev/null");
        const auto at = out.find("bytes ");
        // Reads the first "bytes " in the listing, the only counter in the chain; it is 0 if the
        // chain cannot be listed.
        return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 6);
    }
};

// The host's UDP ports (its ICE sockets), from ss.
std::vector<int> udpPortsOf(pid_t pid)
{
    std::vector<int> ports;
    // -H drops the header line, so every line is a socket. -p adds the owning process, which is
    // matched below.
    std::istringstream lines(commandOutput("ss -uanpH 2>/dev/null"));
    // The trailing comma keeps pid 12 from matching pid 123.
    const std::string owner = "pid=" + std::to_string(pid) + ",";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(owner) == std::string::npos) continue;
        std::istringstream fields(line);
        std::string state, recvQ, sendQ, local;
        fields >> state >> recvQ >> sendQ >> local;
        // The last colon is used so that IPv6 local addresses, which contain colons, still yield
        // the port.
        const auto colon = local.rfind(':');
        if (colon != std::string::npos) ports.push_back(std::atoi(local.c_str() + colon + 1));
    }
    return ports;
}

// The host-to-controller direction through a 3 Mbit/s bucket with a 50-ms queue (what the host's UDP
// sockets send; the reports and answers coming back are not held up, as on a link whose narrow
// direction is the one the picture takes), and 1 % of all UDP lost.
bool shape(pid_t host)
{
    const std::vector<int> ports = udpPortsOf(host);
    // Returns before changing anything when no port is found, so the caller can stop with the link
    // untouched.
    if (ports.empty()) return false;
    // (This kernel has htb and tbf but no prio qdisc: two wide htb classes, the tbf under one.)
    quiet("tc qdisc add dev lo root handle 1: htb default 10 2>/dev/null");
    quiet("tc class add dev lo parent 1: classid 1:10 htb rate 10gbit 2>/dev/null");
    quiet("tc class add dev lo parent 1: classid 1:20 htb rate 10gbit 2>/dev/null");
    quiet("tc qdisc add dev lo parent 1:20 handle 20: tbf rate 3mbit burst 32kbit latency 50ms");
    for (const int port : ports) {
        const std::string p = std::to_string(port);
        // Protocol 17 is UDP. Matching the source port selects only packets the host sends, both
        // IPv4 and IPv6.
        quiet("tc filter add dev lo parent 1: protocol ip prio 1 u32 match ip protocol 17 0xff match ip sport " + p +
              " 0xffff flowid 1:20");
        quiet("tc filter add dev lo parent 1: protocol ipv6 prio 2 u32 match ip6 protocol 17 0xff match ip6 sport " + p +
              " 0xffff flowid 1:20");
    }
    // numgen random mod 100 below 1 drops about one UDP packet in 100, whatever its port or
    // direction.
    quiet("nft add table inet pv_impair && nft add chain inet pv_impair out '{ type filter hook output priority 0; }' "
          "&& nft add rule inet pv_impair out meta l4proto udp numgen random mod 100 '<' 1 drop");
    return true;
}
// The appended rule has no match, so it drops every packet leaving through this output hook, not
// only UDP.
void cut() { quiet("nft add rule inet pv_impair out drop"); }
// Deleting the root qdisc takes its classes, filters and bucket with it, and deleting the table
// removes both the loss rule and the cut rule.
void unshape() { quiet("tc qdisc del dev lo root 2>/dev/null; nft delete table inet pv_impair 2>/dev/null"); }

}  // namespace

int measureImpairedLink(int shapedSeconds)
{
    if (!privateLoopback()) {
        std::fprintf(stderr, "needs root in a network namespace of its own (run-isolated --netns --lan), tc and nft\n");
        return 1;
    }
    ProgramSession session;
    if (!session.start()) return 1;
    session.flipper->region = Flipper::Region::noise;
    SendRateLog rates(*session.host);
    OfferedMeter offered;
    struct Second {
        std::int64_t atUs;
        double offeredMbits;
    };
    // One sample per second of the offered UDP rate, kept with its time so phases can be split
    // afterwards.
    std::vector<Second> seconds;
    double lastOffered = offered.bytes();
    std::int64_t lastSample = nowUs();
    // Runs for `length`, polling the send rate's log and the offered rate once a second.
    auto run = [&](std::chrono::seconds length) {
        const std::int64_t until = nowUs() + std::chrono::duration_cast<std::chrono::microseconds>(length).count();
        while (nowUs() < until) {
            std::this_thread::sleep_for(200ms);
            rates.poll();
            if (nowUs() - lastSample >= 1'000'000) {
                const double now = offered.bytes();
                const std::int64_t at = nowUs();
                // Example: 375,000 bytes over 1.0 s gives 375,000 * 8 / 1.0 / 1e6 = 3.0 Mbit/s.
                seconds.push_back({at, (now - lastOffered) * 8 / (static_cast<double>(at - lastSample) / 1e6) / 1e6});
                lastOffered = now;
                lastSample = at;
            }
        }
    };

    std::printf("impaired link, through the programs, 800x600 of noise changing at 60 Hz, balanced mode (2-12 Mbit/s)\n");
    // The 8 s on a free link let the send rate settle; the drained latencies are not reported.
    run(8s);
    session.probe->takeLatencies();
    session.probe->takeRegionChanges();
    // The adaptation logs changes only: none yet means the mode's top.
    const int freeRate = rates.latest() > 0 ? rates.latest() : 12'000;

    // No tc or nft change has been made yet if this fails, so returning needs no cleanup.
    if (!shape(session.host->pid())) {
        std::fprintf(stderr, "no UDP socket of the host program found (ss)\n");
        return 1;
    }
    const std::int64_t shapedAt = nowUs();
    run(std::chrono::seconds(shapedSeconds));
    const std::vector<double> shapedLatencies = session.probe->takeLatencies();
    const std::vector<std::int64_t> shapedChanges = session.probe->takeRegionChanges();

    cut();
    const std::int64_t cutAt = nowUs();
    // Measurements during the cut are drained and discarded, since no picture can pass.
    run(10s);
    session.probe->takeLatencies();
    session.probe->takeRegionChanges();

    unshape();
    const std::int64_t backAt = nowUs();
    // The 25 s after freeing leave time for the picture to resume and for the send rate to climb
    // back.
    run(25s);
    const std::vector<double> backLatencies = session.probe->takeLatencies();
    const std::vector<std::int64_t> backChanges = session.probe->takeRegionChanges();
    const std::int64_t endAt = nowUs();

    // Figures.
    const Gaps shapedGaps = gapsBetween(shapedChanges, shapedAt, cutAt, 1000);
    // -1 marks a picture that never moved again; that also makes the run's exit status 1.
    const double resumeS = backChanges.empty() ? -1 : static_cast<double>(backChanges.front() - backAt) / 1e6;
    // Gaps are measured from the first change after freeing, so the outage before resuming is
    // counted in resumeS and not as a still picture.
    const Gaps backGaps = backChanges.empty() ? Gaps{} : gapsBetween(backChanges, backChanges.front(), endAt, 1000);
    double belowS = -1;
    int aboveAfter = 0, countedAfter = 0;
    // Takes the first rate logged during shaping that falls under 3000 kbit/s, the bucket's rate.
    for (const auto& e : rates.entries())
        if (e.atUs >= shapedAt && e.atUs < cutAt && e.kbits < 3000 && belowS < 0)
            belowS = static_cast<double>(e.atUs - shapedAt) / 1e6;
    // Counts only the seconds from that moment until the cut. If the rate never fell, both counts
    // stay 0.
    for (const Second& s : seconds)
        if (belowS >= 0 && s.atUs >= shapedAt + static_cast<std::int64_t>(belowS * 1e6) && s.atUs < cutAt) {
            ++countedAfter;
            if (s.offeredMbits > 3.0) ++aboveAfter;
        }
    double climbS = -1;
    // The climb time is the first logged rate after freeing that reaches the free-link rate; it
    // stays -1 if none did.
    for (const auto& e : rates.entries())
        if (e.atUs >= backAt && e.kbits >= freeRate && climbS < 0) climbS = static_cast<double>(e.atUs - backAt) / 1e6;

    std::printf("  free link: send rate %d kbit/s\n", freeRate);
    std::printf("  shaped %d s (3 Mbit/s, 50-ms queue, 1 %% UDP loss): median %.1f ms, p95 %.1f ms (%zu flips); "
                "longest still picture %.0f ms, %d over 1 s\n",
                shapedSeconds, percentile(shapedLatencies, 0.5), percentile(shapedLatencies, 0.95), shapedLatencies.size(),
                shapedGaps.longestMs, shapedGaps.over);
    std::printf("  send rate below 3 Mbit/s after %.1f s; then %d of %d seconds offered more than 3 Mbit/s of UDP\n",
                belowS, aboveAfter, countedAfter);
    std::printf("  after the 10-s cut: picture moving again after %.1f s; then longest still picture %.0f ms, %d over 1 s; "
                "median %.1f ms\n",
                resumeS, backGaps.longestMs, backGaps.over, percentile(backLatencies, 0.5));
    std::printf("  send rate back at %d kbit/s after %.1f s (last %d kbit/s)\n", freeRate, climbS, rates.latest());
    std::printf("  send rate log (s from shaping: kbit/s):");
    for (const auto& e : rates.entries())
        if (e.atUs >= shapedAt) std::printf(" %.1f:%d", static_cast<double>(e.atUs - shapedAt) / 1e6, e.kbits);
    std::printf("\n  offered UDP per second (Mbit/s):");
    for (const Second& s : seconds)
        if (s.atUs >= shapedAt) std::printf(" %.1f", s.offeredMbits);
    std::printf("\n");
    printLoad();
    // The run fails when no flip was seen while shaped, or when the picture never resumed after
    // the cut.
    return shapedLatencies.empty() || resumeS < 0 ? 1 : 0;
}

}  // namespace pv::bench
