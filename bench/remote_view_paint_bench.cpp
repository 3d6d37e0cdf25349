// The controller's remote view under a 1920x1080 picture at 30 fps: the time from a decoded frame
// handed to the session's renderer (where the decoder delivers it) to its paint in a real window, and
// the process's CPU for that path (renderer, letterboxed scaling, paint; decoding is measured by
// webrtc_capture_latency_bench). The frames are pre-made pictures with a moving block, so each is new.
// Run on an X server:
//   tests/support/run-isolated --x11=1920x1080 -- build-release/bench/remote_view_paint_bench [seconds]
#include "webrtc_bench_support.h"

#include "app/engine/manual_clock.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/session_engine.h"
#include "app/services/webrtc/media_stream.h"
#include "app/ui/session/remote_view.h"
#include "tests/support/engine/fake_clipboard.h"
#include "tests/support/signaling/fake_signaling_link.h"
#include "tests/support/webrtc/fake_media_stream_track.h"
#include "tests/support/webrtc/fake_rtc_factory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <cstdlib>

using namespace pv;

namespace {

// Runs the event loop for a while, sleeping between events (a polling loop would be the CPU measured).
void spin(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

    ManualClock clock;
    FakeSignalingLink signaling;
    FakeRtcFactory rtc;
    BinaryMessenger messenger;
    InputInjector input{messenger};
    FakeClipboard clipboard;
    CryptoService crypto;
    SessionEngine engine(SessionServices{crypto, input, signaling, rtc, clock, clipboard},
                         SessionIdentity{"123456782", crypto.generateDeviceKeyPair(), "bench"}, SessionRole::client);
    auto track = std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "screen", true);
    engine.remoteRenderer().setStream(std::make_shared<MediaStream>("host", std::vector<std::shared_ptr<MediaStreamTrack>>{track}));

    RemoteView view(&engine, clock);
    view.resize(1280, 720);  // a window smaller than the host's screen: every frame is scaled
    view.show();

    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i) {
        QImage f(1920, 1080, QImage::Format_RGB32);
        f.fill(QColor(40 + i * 3, 80, 120));
        QPainter p(&f);
        p.fillRect(60 * i, 400, 200, 200, Qt::yellow);
        frames.push_back(f);
    }

    QElapsedTimer clockWall;
    clockWall.start();
    qint64 handedAt = -1;
    std::vector<double> latencies;
    int painted = 0;
    bool measuring = false;
    QObject::connect(&view, &RemoteView::framePainted, [&] {
        if (!measuring || handedAt < 0) return;
        latencies.push_back(static_cast<double>(clockWall.nsecsElapsed() - handedAt) / 1e6);
        handedAt = -1;
        ++painted;
    });
    int next = 0;
    QTimer producer;
    QObject::connect(&producer, &QTimer::timeout, [&] {
        handedAt = clockWall.nsecsElapsed();
        track->pushFrameForTests(frames[static_cast<std::size_t>(next++ % 30)]);
    });
    producer.setTimerType(Qt::PreciseTimer);
    producer.start(33);
    spin(std::chrono::seconds(2));  // warm-up
    measuring = true;
    const double cpuStart = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const int handedBefore = next;
    spin(std::chrono::seconds(seconds));
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;
    producer.stop();

    std::printf("remote view, 1920x1080 frames at 30 fps into a 1280x720 view\n");
    std::printf("  %d frames handed, %d painted (%.1f fps)\n", next - handedBefore, painted, painted / elapsed);
    std::printf("  frame to paint: median %.2f ms, p95 %.2f ms, max %.2f ms\n", bench::percentile(latencies, 0.5),
                bench::percentile(latencies, 0.95), bench::percentile(latencies, 1.0));
    std::printf("  CPU: %.3f cores for renderer, scaling and paint\n", cpu / elapsed);
    bench::printLoad();
    engine.dispose();
    return 0;
}
