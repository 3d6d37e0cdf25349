// Capture-to-decoded-frame latency of the screen video: a full-screen window paints the current
// time as a row of black and white blocks; the host side captures the screen with ximagesrc
// (1920x1080, 30 fps, x264 zerolatency at 12 Mbit/s), the controller side decodes it and reads the
// time back from each new picture. Both peers run in this process over loopback. Run on a private
// X server and network:
//   tests/support/run-isolated --netns --x11=1920x1080 -- build-release/bench/webrtc_capture_latency_bench [seconds]
#include "screen_share_pair.h"
#include "webrtc_bench_support.h"

#include "app/services/webrtc/video_renderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <set>

using namespace pv;
using namespace pv::test;

namespace {

constexpr int bits = 40;  // 32-bit time in 0.1 ms units, 8-bit check sum
constexpr int block = 24;

std::uint8_t checksum(std::uint32_t v)
{
    return static_cast<std::uint8_t>((v & 0xff) + (v >> 8 & 0xff) + (v >> 16 & 0xff) + (v >> 24) + 0x5a);
}

// Paints the time in 0.1 ms units since `clock` started, and a moving square so the encoder has
// something to do.
class TimeWindow final : public QWidget {
public:
    explicit TimeWindow(QElapsedTimer& clock) : clock_(clock)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { update(); });
        timer->start(4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(60, 90, 120));
        const std::uint32_t t = static_cast<std::uint32_t>(clock_.nsecsElapsed() / 100'000);
        const std::uint64_t code = std::uint64_t(t) << 8 | checksum(t);
        const int x = static_cast<int>((t / 20) % static_cast<std::uint32_t>(width() - 200));
        p.fillRect(x, 400, 200, 200, Qt::yellow);
        for (int i = 0; i < bits; ++i) {
            const bool one = code >> (bits - 1 - i) & 1;
            p.fillRect(16 + i * block, 16, block, block, one ? Qt::white : Qt::black);
        }
    }

private:
    QElapsedTimer& clock_;
};

// The painted time, or -1 when the picture holds no valid code.
qint64 readTime(const QImage& frame)
{
    if (frame.width() < 16 + bits * block || frame.height() < 16 + block) return -1;
    std::uint64_t code = 0;
    for (int i = 0; i < bits; ++i) {
        const QRgb px = frame.pixel(16 + i * block + block / 2, 16 + block / 2);
        code = code << 1 | (qGray(px) > 128 ? 1 : 0);
    }
    const auto t = static_cast<std::uint32_t>(code >> 8);
    return checksum(t) == (code & 0xff) ? static_cast<qint64>(t) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
    QElapsedTimer clock;
    clock.start();
    TimeWindow window(clock);
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    waitUntil([] { return false; }, std::chrono::milliseconds(500));

    PeerPair pair(PeerPair::loopback(), {.fakeMedia = false, .pulseAudio = false});
    const bench::SharedScreen screen = bench::shareScreen(pair, true);
    if (!screen.shown) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }

    VideoRenderer renderer;
    renderer.setStream(screen.shown);
    std::vector<double> latencies;
    std::set<qint64> seen;
    int frames = 0, unreadable = 0;
    bool measuring = false;
    QObject::connect(&renderer, &VideoRenderer::frameChanged, [&] {
        const QImage frame = renderer.frame();
        if (!measuring || frame.isNull()) return;
        ++frames;
        const qint64 painted = readTime(frame);
        if (painted < 0) {
            ++unreadable;
            return;
        }
        if (!seen.insert(painted).second) return;  // the same picture again
        latencies.push_back(static_cast<double>(clock.nsecsElapsed() / 100'000 - painted) / 10.0);
    });
    waitUntil([] { return false; }, std::chrono::seconds(2));  // warm-up
    measuring = true;
    const double cpuStart = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitUntil([] { return false; }, std::chrono::seconds(seconds));
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;

    std::printf("capture to decoded frame, 1920x1080 at 30 fps, ximagesrc -> x264 zerolatency -> avdec_h264\n");
    std::printf("  %zu timed pictures (%d frames decoded, %.1f fps, %d unreadable)\n", latencies.size(), frames,
                frames / elapsed, unreadable);
    std::printf("  latency median %.1f ms, p95 %.1f ms, max %.1f ms\n", bench::percentile(latencies, 0.5),
                bench::percentile(latencies, 0.95), bench::percentile(latencies, 1.0));
    std::printf("  CPU: %.2f cores for the whole process (painting, capture, encode, decode, both peers)\n",
                cpu / elapsed);
    bench::printLoad();
    return latencies.empty() ? 1 : 0;
}
