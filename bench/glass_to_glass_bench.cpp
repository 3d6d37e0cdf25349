// Glass-to-glass latency of the screen video. On the host's X display a flipper turns a block black or
// white at random intervals of 100-300 ms (and, in the busy phase, keeps an 800x600 region moving); a
// probe reads the block's picture on the controller's display every millisecond and records the delay
// from each flip to its first sight. Three ways to run it:
//   programs (the default): a real peraview-server, the host program on this display, the controller
//     program on a second Xvfb; the session is started through the controller's window.
//       tests/support/run-isolated --netns --lan --x11=1920x1080 --wm --keyring --a11y --
//         build/bench/glass_to_glass_bench [programs] [seconds per phase]
//   impaired: the same session while the loopback is shaped, cut and freed (see glass_to_glass_programs.h).
//       tests/support/run-isolated ... (as above) -- build/bench/glass_to_glass_bench impaired [shaped seconds]
//   minimal: both peers in this process without signaling, the decoded picture 1:1 in a plain window.
//       tests/support/run-isolated --netns --x11=1920x1080 -- build/bench/glass_to_glass_bench minimal [seconds]
// PERAVIEW_DAMAGE_CAPTURE=0 measures the fixed 30-fps capture for comparison.
#include "glass_to_glass_programs.h"
#include "glass_to_glass_scene.h"
#include "screen_share_pair.h"
#include "webrtc_bench_support.h"

#include "app/services/webrtc/video_renderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace pv;
using namespace pv::test;
using namespace pv::bench;

namespace {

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

double bytesSent(PeerConnection& pc)
{
    double bytes = 0;
    for (const StatsReport& r : QCoro::waitFor(pc.getStats()))
        if (r.type == "outbound-rtp" && r.values.value("kind", "") == "video") bytes += r.values.value("bytesSent", 0.0);
    return bytes;
}

int measureMinimal(int argc, char** argv, int seconds)
{
    const char* hostDisplay = std::getenv("DISPLAY");
    if (!hostDisplay) {
        std::fprintf(stderr, "no DISPLAY (run through tests/support/run-isolated --x11=1920x1080)\n");
        return 1;
    }
    const std::string host = hostDisplay;
    SecondDisplay controllerDisplay;
    if (!controllerDisplay.start(1920, 1080)) {
        std::fprintf(stderr, "cannot start Xvfb for the controller\n");
        return 1;
    }
    // Qt shows the controller's window on the second display; the capture reads the first.
    setenv("DISPLAY", controllerDisplay.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    setenv("DISPLAY", host.c_str(), 1);

    Flipper flipper(host);
    PeerPair pair(PeerPair::loopback(), {.fakeMedia = false, .pulseAudio = false});
    const SharedScreen screen = shareScreen(pair, false);
    if (!screen.shown) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }
    VideoRenderer renderer;
    renderer.setStream(screen.shown);
    ViewWindow window(renderer);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    Probe probe(controllerDisplay.name(),
                {blockX + blockSize / 2, blockY + blockSize / 2, 16, regionX, regionY + regionH / 2, regionW}, flipper);
    waitUntil([] { return false; }, std::chrono::seconds(3));  // warm-up

    const char* damage = std::getenv("PERAVIEW_DAMAGE_CAPTURE");
    std::printf("glass to glass, 1920x1080, balanced (12 Mbit/s cap, 30 fps), %s capture, x264 zerolatency -> "
                "avdec_h264 -> window on a second display; both peers in one process\n",
                damage && std::string(damage) == "0" ? "fixed 30-fps (ximagesrc)" : "screen-change (XDamage)");
    bool ok = true;
    for (const bool busy : {false, true}) {
        flipper.region = busy ? Flipper::Region::bars : Flipper::Region::still;
        waitUntil([] { return false; }, std::chrono::milliseconds(500));
        flipper.clear();
        probe.takeLatencies();
        probe.takeRegionChanges();
        const int framesBefore = window.frames;
        const double bytesBefore = bytesSent(*pair.host);
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        waitUntil([] { return false; }, std::chrono::seconds(seconds));
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = processCpuSeconds() - cpuStart;
        const std::vector<double> latencies = probe.takeLatencies();
        const std::vector<std::int64_t> changes = probe.takeRegionChanges();
        const std::size_t flips = flipper.clear();
        const double mbits = (bytesSent(*pair.host) - bytesBefore) * 8 / elapsed / 1e6;
        std::printf("  %s: %zu of %zu flips seen, median %.1f ms, p95 %.1f ms, max %.1f ms; %.1f fps shown, region "
                    "%.1f fps seen, %.2f Mbit/s, CPU %.2f cores (whole process: host, controller, flipper, probe)\n",
                    busy ? "busy (800x600 moving)" : "idle", latencies.size(), flips, percentile(latencies, 0.5),
                    percentile(latencies, 0.95), percentile(latencies, 1.0), (window.frames - framesBefore) / elapsed,
                    perSecond(changes, elapsed), mbits, cpu / elapsed);
        ok = ok && !latencies.empty();
    }
    printLoad();
    screen.captured->dispose();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = "programs";
    int first = 1;
    if (argc > 1 && (std::strcmp(argv[1], "programs") == 0 || std::strcmp(argv[1], "minimal") == 0 ||
                     std::strcmp(argv[1], "impaired") == 0)) {
        mode = argv[1];
        first = 2;
    }
    const int seconds = argc > first ? std::atoi(argv[first]) : (mode == "impaired" ? 30 : 20);
    if (mode == "minimal") return measureMinimal(argc, argv, seconds);
    if (mode == "impaired") return measureImpairedLink(seconds);
    return measureThroughPrograms(seconds);
}
