// Data-channel throughput between two webrtcbin peers in this process (loopback): 64 KiB messages on
// one ordered channel, at most 4 MiB buffered, and the round trip of small pings on a second channel
// while it runs. Run inside a private network namespace:
//   tests/support/run-isolated --netns -- build-release/bench/webrtc_data_channel_bench [seconds]
#include "webrtc_bench_support.h"

#include "tests/app/services/webrtc/peer_pair.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <map>

using namespace pv;
using namespace pv::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    constexpr std::uint64_t cap = 4 * 1024 * 1024;
    // Each message has the largest size a data channel accepts and is filled with one constant
    // byte; its content is never checked.
    const QByteArray chunk(DataChannel::maxMessageSize, '\x42');

    PeerPair pair;
    auto control = pair.controller->createDataChannel("control", {true, {}});
    auto files = pair.controller->createDataChannel("files", {true, {}});
    // Waits until the host has seen both channels and both controller ends report open; failing
    // either step ends the run with status 1.
    if (!pair.negotiateAndConnect() || !waitUntil([&] {
            return pair.hostChannels.size() == 2 && files->state() == DataChannelState::open &&
                   control->state() == DataChannelState::open;
        })) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }
    std::map<std::string, std::shared_ptr<DataChannel>> theirs;
    // The host's channels are looked up by label, not by their position in hostChannels.
    for (auto& c : pair.hostChannels) theirs[c->label()] = c;

    std::uint64_t received = 0;
    // Only the host side counts bytes, and throughput is reported from this count, so data still
    // buffered at the end does not count as delivered.
    QObject::connect(theirs["files"].get(), &DataChannel::messageReceived,
                     [&](const QByteArray& d, bool) { received += static_cast<std::uint64_t>(d.size()); });
    // Pings: the host echoes; the controller measures.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> rtts;
    // The host echoes each ping unchanged, so the controller gets back its own send time.
    QObject::connect(theirs["control"].get(), &DataChannel::messageReceived,
                     [&](const QByteArray& d, bool) { theirs["control"]->send(d); });
    QObject::connect(control.get(), &DataChannel::messageReceived, [&](const QByteArray& d, bool) {
        qint64 sent = 0;
        // The payload is the raw 8-byte send time read from clock; the round trip in milliseconds
        // is the current time minus it.
        std::memcpy(&sent, d.constData(), sizeof sent);
        rtts.push_back(static_cast<double>(clock.nsecsElapsed() - sent) / 1e6);
    });
    auto ping = [&] {
        const qint64 now = clock.nsecsElapsed();
        control->send(QByteArray(reinterpret_cast<const char*>(&now), sizeof now));
    };

    // Idle round trip first.
    for (int i = 0; i < 20; ++i) {
        ping();
        // Twenty pings go one at a time, and each is awaited for up to 2 s, so the idle figures
        // are taken before any load starts.
        waitUntil([&] { return rtts.size() == static_cast<size_t>(i + 1); }, std::chrono::seconds(2));
    }
    const double idleMedian = bench::percentile(rtts, 0.5), idleP95 = bench::percentile(rtts, 0.95);
    // Cleared so that the figures under load hold only pings sent during the transfer.
    rtts.clear();

    files->setBufferedAmountLowThreshold(cap / 2);
    std::uint64_t sent = 0;
    qint64 nextPing = 0;
    const double cpuStart = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < seconds * 1000) {
        // Fills up to the 4 MiB cap. An empty buffer takes 64 messages of 64 KiB, and after that a
        // message is sent only while the buffered amount plus 64 KiB stays at or under the cap.
        while (files->bufferedAmount() + static_cast<std::uint64_t>(chunk.size()) <= cap) {
            files->send(chunk);
            sent += static_cast<std::uint64_t>(chunk.size());
        }
        // One ping goes out for every 100 ms of wall time while the transfer runs.
        if (wall.elapsed() >= nextPing) {
            ping();
            nextPing = wall.elapsed() + 100;
        }
        // Events are handled for at most 5 ms per pass, so delivery, echoes and buffer drains
        // happen between fills.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Waits up to 30 s for the host to receive everything that was sent; the elapsed time below
    // includes this drain.
    waitUntil([&] { return received == sent; }, std::chrono::seconds(30));
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;

    std::printf("data channel, 64 KiB messages, 4 MiB buffered cap, both peers in one process\n");
    // The amount is shown in MiB (1 << 20 bytes) and the rate in decimal MB (1e6 bytes) per
    // second.
    std::printf("  sent %.1f MiB in %.2f s: %.1f MB/s\n", static_cast<double>(received) / (1 << 20), elapsed,
                static_cast<double>(received) / 1e6 / elapsed);
    std::printf("  CPU: %.2f cores (both ends)\n", cpu / elapsed);
    std::printf(
        "  ping round trip on a second channel: idle median %.2f ms, p95 %.2f ms; under load median %.2f ms, "
        "p95 %.2f ms (%zu pings)\n",
        idleMedian, idleP95, bench::percentile(rtts, 0.5), bench::percentile(rtts, 0.95), rtts.size());
    bench::printLoad();
    // Exit status 1 when some bytes had not arrived by the end of the wait.
    return received == sent ? 0 : 1;
}
