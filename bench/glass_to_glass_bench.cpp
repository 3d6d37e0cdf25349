// Glass-to-glass latency of the screen video: on the host's X display a flipper turns a block black or
// white at random intervals of 100-300 ms (and, in the busy phase, keeps an 800x600 region moving);
// the host peer captures that display (the capture driven by screen changes, or a fixed 30-fps
// capture with PERAVIEW_DAMAGE_CAPTURE=0) and sends it at 1920x1080 in the balanced mode; the
// controller peer decodes it into a plain window on a second X display (a Xvfb this program starts);
// a probe reads the block's pixels in that window every millisecond and records the delay from each
// flip to its first sight. Both peers run in this process over loopback (a minimal controller: a
// VideoRenderer in a window). Run on a private X server and network:
//   tests/support/run-isolated --netns --x11=1920x1080 -- build/bench/glass_to_glass_bench [seconds per phase]
#include "webrtc_bench_support.h"

#include "app/services/webrtc/video_renderer.h"
#include "tests/app/services/webrtc/peer_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

extern char** environ;

using namespace pv;
using namespace pv::test;

namespace {

constexpr int blockX = 100, blockY = 100, blockSize = 64;
constexpr int regionX = 600, regionY = 300, regionW = 800, regionH = 600;

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Flip {
    std::int64_t atUs;
    bool white;
    bool seen = false;
};

// Draws on the host display from its own thread and connection.
class Flipper final {
public:
    explicit Flipper(const std::string& display) : d_(XOpenDisplay(display.c_str()))
    {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x3c5a78;
        window_ = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(d_, window_);
        gc_ = XCreateGC(d_, window_, 0, nullptr);
        XSync(d_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~Flipper()
    {
        stop_ = true;
        thread_.join();
        XFreeGC(d_, gc_);
        XDestroyWindow(d_, window_);
        XCloseDisplay(d_);
    }
    std::atomic<bool> busy{false};

    // Every flip since the last clear().
    std::vector<Flip> flips()
    {
        std::lock_guard lock(mutex_);
        return flips_;
    }
    void markSeen(bool white, std::int64_t atUs, std::vector<double>& latencies)
    {
        std::lock_guard lock(mutex_);
        for (auto it = flips_.rbegin(); it != flips_.rend(); ++it) {
            if (it->atUs > atUs) continue;
            if (it->white == white && !it->seen) {
                it->seen = true;
                latencies.push_back(static_cast<double>(atUs - it->atUs) / 1000.0);
            }
            return;  // only the latest flip before the sight counts
        }
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        flips_.clear();
    }

private:
    void run()
    {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> interval(100, 300);
        std::int64_t nextFlip = nowUs() + 500'000, nextMove = 0;
        bool white = false;
        while (!stop_) {
            const std::int64_t now = nowUs();
            if (now >= nextFlip) {
                white = !white;
                {
                    std::lock_guard lock(mutex_);
                    flips_.push_back({now, white});
                }
                XSetForeground(d_, gc_, white ? 0xffffff : 0x000000);
                XFillRectangle(d_, window_, gc_, blockX, blockY, blockSize, blockSize);
                XSync(d_, False);
                nextFlip = now + interval(random) * 1000;
            }
            if (busy && now >= nextMove) {
                // Bars moving across the region, redrawn every 16 ms.
                const int shift = static_cast<int>((now / 1000 / 4) % 80);
                XSetForeground(d_, gc_, 0xd0a040);
                XFillRectangle(d_, window_, gc_, regionX, regionY, regionW, regionH);
                XSetForeground(d_, gc_, 0x205020);
                for (int x = shift; x < regionW; x += 80) XFillRectangle(d_, window_, gc_, regionX + x, regionY, 30, regionH);
                XSync(d_, False);
                nextMove = now + 16'000;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    Display* d_;
    Window window_ = 0;
    GC gc_ = nullptr;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Flip> flips_;
    std::thread thread_;
};

// Reads the block's pixels in the controller's window every millisecond.
class Probe final {
public:
    Probe(const std::string& display, Flipper& flipper) : d_(XOpenDisplay(display.c_str())), flipper_(flipper)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Probe()
    {
        stop_ = true;
        thread_.join();
        XCloseDisplay(d_);
    }
    std::vector<double> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(latencies_, {});
    }

private:
    void run()
    {
        int state = -1;
        while (!stop_) {
            XImage* image = XGetImage(d_, DefaultRootWindow(d_), blockX + 16, blockY + 16, 32, 32, AllPlanes, ZPixmap);
            const std::int64_t at = nowUs();
            if (image) {
                unsigned long sum = 0;
                for (int y = 0; y < 32; y += 8)
                    for (int x = 0; x < 32; x += 8) sum += (XGetPixel(image, x, y) >> 8) & 0xff;  // green
                XDestroyImage(image);
                const int brightness = static_cast<int>(sum / 16);
                const int now = brightness > 200 ? 1 : brightness < 55 ? 0 : -1;
                if (now >= 0 && now != state) {
                    state = now;
                    std::lock_guard lock(mutex_);
                    flipper_.markSeen(now == 1, at, latencies_);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Display* d_;
    Flipper& flipper_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<double> latencies_;
    std::thread thread_;
};

// The controller's view: the decoded picture, 1:1 in a frameless window.
class ViewWindow final : public QWidget {
public:
    explicit ViewWindow(VideoRenderer& renderer) : renderer_(renderer)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        QObject::connect(&renderer_, &VideoRenderer::frameChanged, this, [this] {
            ++frames;
            update();
        });
    }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage frame = renderer_.frame();
        if (frame.isNull())
            p.fillRect(rect(), Qt::gray);
        else
            p.drawImage(rect(), frame);
    }

private:
    VideoRenderer& renderer_;
};

// A second X server for the controller's window; stopped by its PID.
struct ControllerDisplay {
    pid_t pid = -1;
    std::string name;
    bool start()
    {
        for (int n = 40 + getpid() % 50; n < 99; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st{};
            if (stat(socket.c_str(), &st) == 0) continue;
            name = ":" + std::to_string(n);
            std::vector<std::string> args{"Xvfb", name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return false;
            for (int i = 0; i < 100; ++i) {
                if (stat(socket.c_str(), &st) == 0) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        return false;
    }
    ~ControllerDisplay()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

double bytesSent(PeerConnection& pc)
{
    double bytes = 0;
    for (const StatsReport& r : QCoro::waitFor(pc.getStats()))
        if (r.type == "outbound-rtp" && r.values.value("kind", "") == "video") bytes += r.values.value("bytesSent", 0.0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const char* hostDisplay = std::getenv("DISPLAY");
    if (!hostDisplay) {
        std::fprintf(stderr, "no DISPLAY (run through tests/support/run-isolated --x11=1920x1080)\n");
        return 1;
    }
    const std::string host = hostDisplay;
    ControllerDisplay controllerDisplay;
    if (!controllerDisplay.start()) {
        std::fprintf(stderr, "cannot start Xvfb for the controller\n");
        return 1;
    }
    // Qt shows the controller's window on the second display; the capture reads the first.
    setenv("DISPLAY", controllerDisplay.name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    setenv("DISPLAY", host.c_str(), 1);

    Flipper flipper(host);
    PeerPair pair(PeerPair::loopback(), {.fakeMedia = false, .pulseAudio = false});
    DisplayMediaConstraints screen;
    screen.frameRate = 30;
    screen.cursorShown = false;
    auto stream = QCoro::waitFor(pair.factory.mediaDevices().getDisplayMedia(screen));
    auto sender = pair.host->addTrack(stream->tracks().at(0), stream);
    RtpParameters balanced{{RtpEncodingParameters{12'000'000, 2'000'000, 30.0, 1.0}}};
    QCoro::waitFor(sender->setParameters(balanced));
    pair.controller->createDataChannel("control", {true, {}});
    pair.controller->addReceiveOnlyTransceiver(MediaKind::video);
    if (!pair.negotiateAndConnect() || !waitUntil([&] { return !pair.controllerStreams.empty(); })) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }
    VideoRenderer renderer;
    renderer.setStream(pair.controllerStreams.front());
    ViewWindow window(renderer);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    Probe probe(controllerDisplay.name, flipper);
    waitUntil([] { return false; }, std::chrono::seconds(3));  // warm-up

    const char* damage = std::getenv("PERAVIEW_DAMAGE_CAPTURE");
    std::printf("glass to glass, 1920x1080, balanced (12 Mbit/s cap, 30 fps), %s capture, x264 zerolatency -> "
                "avdec_h264 -> window on a second display; both peers in one process\n",
                damage && std::string(damage) == "0" ? "fixed 30-fps (ximagesrc)" : "screen-change (XDamage)");
    bool ok = true;
    for (const bool busy : {false, true}) {
        flipper.busy = busy;
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
        flipper.clear();
        probe.take();
        const int framesBefore = window.frames;
        const double bytesBefore = bytesSent(*pair.host);
        const double cpuStart = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        waitUntil([] { return false; }, std::chrono::seconds(seconds));
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = bench::processCpuSeconds() - cpuStart;
        const std::vector<double> latencies = probe.take();
        const auto flips = flipper.flips();
        const double mbits = (bytesSent(*pair.host) - bytesBefore) * 8 / elapsed / 1e6;
        std::printf("  %s: %zu of %zu flips seen, median %.1f ms, p95 %.1f ms, max %.1f ms; %.1f fps shown, "
                    "%.2f Mbit/s, CPU %.2f cores (whole process: host, controller, flipper, probe)\n",
                    busy ? "busy (800x600 moving)" : "idle", latencies.size(), flips.size(),
                    bench::percentile(latencies, 0.5), bench::percentile(latencies, 0.95),
                    bench::percentile(latencies, 1.0), (window.frames - framesBefore) / elapsed, mbits, cpu / elapsed);
        ok = ok && !latencies.empty();
    }
    bench::printLoad();
    stream->dispose();
    return ok ? 0 : 1;
}
