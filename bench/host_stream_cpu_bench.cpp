// Host CPU while the screen streams in each quality mode. This process is the host: it captures the
// X display with ximagesrc (1920x1080 at 30 fps) and sends it through x264 with the mode's encoder
// settings. A second process, started from this program, is the controller: it receives and decodes
// the video over loopback and keeps a moving picture on the screen so the encoder has work. Only the
// host process's CPU time is counted (CPU seconds / wall seconds = cores). Run on a private X server
// and network:
//   tests/support/run-isolated --netns --x11=1920x1080 -- build/bench/host_stream_cpu_bench [seconds per mode]
#include "webrtc_bench_support.h"

#include "app/services/session/quality_encoding.h"
#include "app/services/webrtc/gst_rtc_factory.h"
#include "app/services/webrtc/gst_rtp_sender.h"
#include "app/services/webrtc/video_renderer.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/support/webrtc/test_rtc_factory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <deque>

using namespace pv;
using namespace pv::test;
using namespace std::chrono_literals;

namespace {

// JSON lines over a local socket: the two processes' signaling.
class Link {
public:
    // Each readyRead moves every complete line into `inbox` as one parsed JSON object. A partial
    // line stays in the socket until its newline arrives.
    explicit Link(QLocalSocket* socket) : socket_(socket)
    {
        QObject::connect(socket_, &QLocalSocket::readyRead, [this] {
            while (socket_->canReadLine()) inbox.push_back(Json::parse(socket_->readLine().toStdString()));
        });
    }
    // The newline ends the message for canReadLine on the other side; flush writes it now.
    void send(const Json& message)
    {
        socket_->write(QByteArray::fromStdString(message.dump() + "\n"));
        socket_->flush();
    }
    // The next message of this type (others stay queued), waiting up to `timeout`.
    std::optional<Json> next(const std::string& type, std::chrono::milliseconds timeout = 20s)
    {
        // Takes only the first queued message whose "t" matches, leaving the others queued in
        // order. It returns straight after the erase, so the invalidated iterator is never used
        // again. The result is empty if nothing matched by the timeout.
        std::optional<Json> found;
        waitUntil(
            [&] {
                for (auto it = inbox.begin(); it != inbox.end(); ++it) {
                    if ((*it)["t"] == type) {
                        found = *it;
                        inbox.erase(it);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    // Adds the peer's candidates that arrived so far.
    void addCandidates(PeerConnection& pc)
    {
        // Drains the queued candidates in arrival order, waiting for each to be added.
        while (auto c = next("candidate", 0ms)) {
            QCoro::waitFor(pc.addIceCandidate(
                {(*c)["candidate"].get<std::string>(), (*c)["mid"].get<std::string>(), (*c)["mline"].get<int>()}));
        }
    }
    void sendCandidates(PeerConnection& pc)
    {
        // Both roles call this before creating or setting any description, so every candidate
        // gathered from then on is forwarded.
        QObject::connect(&pc, &PeerConnection::iceCandidate, [this](const IceCandidate& c) {
            send({{"t", "candidate"}, {"candidate", c.candidate}, {"mid", c.sdpMid}, {"mline", c.sdpMLineIndex}});
        });
    }

    // Holds messages of every type until next() takes them.
    std::deque<Json> inbox;

private:
    QLocalSocket* socket_;
};

// Moving blocks over a gradient: a desktop where something changes all the time.
class BusyWindow final : public QWidget {
public:
    // The opaque-paint attribute spares Qt clearing the background before each full repaint. The
    // 16-ms timer advances the tick and repaints, about 60 frames a second.
    BusyWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++tick_;
            update();
        });
        timer->start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(30, 60, 110));
        g.setColorAt(1, QColor(200, 120, 40));
        p.fillRect(rect(), g);
        // Twelve blocks, block i moving 4 + i pixels per tick and wrapping within width − 160 so
        // it stays whole; at tick 100, block 0 sits at x = 400. The colours and text change on
        // every frame.
        for (int i = 0; i < 12; ++i) {
            const int x = (tick_ * (4 + i) + i * 150) % (width() - 160);
            const int y = 60 + i * 80;
            p.fillRect(x, y, 160, 60, QColor::fromHsv((i * 30 + tick_) % 360, 200, 230));
            p.drawText(x + 8, y + 36, QString("window %1 frame %2").arg(i).arg(tick_));
        }
    }

private:
    int tick_ = 0;
};

// Controller role: shows the busy window on the display the host captures, then makes the offer
// itself, carrying a data channel and a receive-only video transceiver that the host's track
// answers.
int receive(const QString& serverName)
{
    BusyWindow window;
    window.setGeometry(0, 0, 1920, 1080);
    window.show();

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(5000)) return 1;
    Link link(&socket);
    test::TestRtcFactory factory({.fakeMedia = false, .realScreen = false, .pulseAudio = false});
    auto pc = factory.createPeerConnection(PeerPair::loopback());
    link.sendCandidates(*pc);
    VideoRenderer renderer;
    int frames = 0;
    // Counts the renderer's frame changes; only the first stream of a video track is rendered.
    QObject::connect(&renderer, &VideoRenderer::frameChanged, [&] { ++frames; });
    QObject::connect(pc.get(), &PeerConnection::track, [&](auto track, auto streams) {
        if (track->kind() == MediaKind::video && !streams.empty()) renderer.setStream(streams.front());
    });
    pc->createDataChannel("control", {true, {}});
    pc->addReceiveOnlyTransceiver(MediaKind::video);
    const SessionDescription offer = QCoro::waitFor(pc->createOffer());
    QCoro::waitFor(pc->setLocalDescription(offer));
    link.send({{"t", "offer"}, {"sdp", offer.sdp}});
    const auto answer = link.next("answer");
    if (!answer) return 1;
    QCoro::waitFor(pc->setRemoteDescription({"answer", (*answer)["sdp"].get<std::string>()}));

    // Sends the running total and frame size every 200 ms; the host takes differences between
    // readings.
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        link.send({{"t", "frames"},
                   {"count", frames},
                   {"w", renderer.frameSize().width()},
                   {"h", renderer.frameSize().height()}});
    });
    report.start(200);
    // Ends when the host disconnects, which it does after its last mode.
    while (socket.state() == QLocalSocket::ConnectedState) {
        link.addCandidates(*pc);
        waitUntil([] { return false; }, 50ms);
    }
    QCoro::waitFor(pc->close());
    return 0;
}

// Sums bytesSent over video outbound-rtp reports. The value is cumulative, so callers subtract two
// readings.
std::int64_t bytesSent(PeerConnection& pc)
{
    std::int64_t bytes = 0;
    for (const StatsReport& r : QCoro::waitFor(pc.getStats())) {
        if (r.type == "outbound-rtp" && r.values.value("kind", "") == "video")
            bytes += r.values.value("bytesSent", std::int64_t{0});
    }
    return bytes;
}

// Host role. The name includes the PID so concurrent runs do not collide, and removeServer clears
// a stale socket left under the same name. The receiver is this same program, started with
// --receive.
int host(const char* self, int seconds)
{
    const QString name = QString("pv-host-cpu-bench-%1").arg(::getpid());
    QLocalServer server;
    QLocalServer::removeServer(name);
    if (!server.listen(name)) return 1;
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::ForwardedChannels);
    receiver.start(self, {"--receive", name});
    if (!waitUntil([&] { return server.hasPendingConnections(); }, 10s)) {
        std::fprintf(stderr, "the receiving process did not connect\n");
        return 1;
    }
    QLocalSocket* socket = server.nextPendingConnection();
    Link link(socket);

    // The screen track is added before the offer is handled, so the answer sends it on the
    // receiver's receive-only transceiver.
    test::TestRtcFactory factory({.fakeMedia = false, .realScreen = false, .pulseAudio = false});
    auto pc = factory.createPeerConnection(PeerPair::loopback());
    link.sendCandidates(*pc);
    DisplayMediaConstraints screen;
    screen.frameRate = 30;
    auto stream = QCoro::waitFor(factory.mediaDevices().getDisplayMedia(screen));
    auto sender = pc->addTrack(stream->firstTrack(MediaKind::video), stream);
    const auto offer = link.next("offer");
    if (!offer) return 1;
    QCoro::waitFor(pc->setRemoteDescription({"offer", (*offer)["sdp"].get<std::string>()}));
    const SessionDescription answer = QCoro::waitFor(pc->createAnswer());
    QCoro::waitFor(pc->setLocalDescription(answer));
    link.send({{"t", "answer"}, {"sdp", answer.sdp}});
    int received = 0;
    QSize receivedSize;
    // Waits up to 30 s for a connection and at least one reported frame, keeping only the latest
    // report of each batch.
    const auto connected = waitUntil(
        [&] {
            link.addCandidates(*pc);
            while (auto f = link.next("frames", 0ms)) {
                received = (*f)["count"].get<int>();
                receivedSize = QSize((*f)["w"].get<int>(), (*f)["h"].get<int>());
            }
            return pc->connectionState() == PeerConnectionState::connected && received > 0;
        },
        30s);
    if (!connected) {
        std::fprintf(stderr, "no video reached the receiving process\n");
        return 1;
    }

    std::printf(
        "host CPU while streaming the X display (1920x1080, ximagesrc at 30 fps -> x264), "
        "%d s per mode, receiver in its own process\n",
        seconds);
    // If the sender is not a GstRtpSender this is null, and the encoded size and frame rate print
    // from zeroed counters.
    auto* gstSender = dynamic_cast<gst::GstRtpSender*>(sender.get());
    // For each mode: apply its encoding, let it settle for 3 s, take counters, wait `seconds`,
    // then divide the differences by measured wall time. Example: 6.3 CPU seconds over 10.0 s
    // prints 0.63 cores, and 12,500,000 bytes prints 10.0 Mbit/s.
    for (QualityMode mode : {QualityMode::fluid, QualityMode::balanced, QualityMode::quality}) {
        QCoro::waitFor(sender->setParameters(withQuality(sender->parameters(), mode)));
        waitUntil([] { return false; }, 3s);  // the new settings settle
        const auto sample = [&] {
            while (auto f = link.next("frames", 0ms)) {
                received = (*f)["count"].get<int>();
                receivedSize = QSize((*f)["w"].get<int>(), (*f)["h"].get<int>());
            }
        };
        sample();
        const int receivedStart = received;
        const std::uint64_t sentStart = gstSender ? gstSender->counters().framesSent : 0;
        const std::int64_t bytesStart = bytesSent(*pc);
        const double cpuStart = bench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        waitUntil([] { return false; }, std::chrono::seconds(seconds));
        const double cpu = bench::processCpuSeconds() - cpuStart;
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const std::int64_t bytes = bytesSent(*pc) - bytesStart;
        sample();
        const auto counters = gstSender ? gstSender->counters() : gst::GstRtpSender::Counters{};
        const RtpEncodingParameters e = qualityEncoding(mode);
        std::printf(
            "  %-8s (max %2.0f fps, %5.1f Mbit/s, scale 1/%.1f): host %.2f cores; encoded %dx%d at %.1f fps, "
            "%.1f Mbit/s sent; received %dx%d at %.1f fps\n",
            std::string(qualityModeName(mode)).c_str(), *e.maxFramerate, *e.maxBitrate / 1e6, *e.scaleResolutionDownBy,
            cpu / elapsed, counters.width, counters.height,
            static_cast<double>(counters.framesSent - sentStart) / elapsed, bytes * 8 / elapsed / 1e6,
            receivedSize.width(), receivedSize.height(), (received - receivedStart) / elapsed);
        std::fflush(stdout);
    }
    // Disconnecting ends the receiver's loop; its exit is awaited for up to 10 s before the host's
    // connection closes.
    bench::printLoad();
    socket->disconnectFromServer();
    receiver.waitForFinished(10000);
    QCoro::waitFor(pc->close());
    return 0;
}

}  // namespace

// "--receive name" runs the controller role; otherwise this is the host, measuring for argv[1]
// seconds per mode, or 10 if none is given.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--receive") return receive(QString::fromLocal8Bit(argv[2]));
    return host(argv[0], argc > 1 ? std::atoi(argv[1]) : 10);
}
