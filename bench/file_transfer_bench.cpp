// File-transfer throughput between two webrtcbin peers in this process (loopback), encryption and
// file I/O included, for several caps on the channel's buffered amount, both ways (an upload, then a
// download of the same file); and the round trip of small pings on the "control" channel while the
// file flows. Compare with webrtc_data_channel_bench (the
// raw channel) run on the same machine state. Run inside a private network namespace:
//   tests/support/run-isolated --netns -- build-release/bench/file_transfer_bench [MB] [cap KiB,...] [plain]
// "plain" opens the channels without the session's priorities (control high, files very low).
#include "webrtc_bench_support.h"

#include "tests/app/services/files/temp_home.h"
#include "tests/app/services/files/webrtc_files_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

using namespace pv;
using namespace pv::test;

int main(int argc, char** argv)
{
    // Downloads land in this throwaway home's Downloads folder.
    TempHome home;
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const QStringList caps = QString(argc > 2 ? argv[2] : "4096,1024,512,256").split(',');

    QTemporaryDir temp;
    const QString source = temp.path() + "/source.bin";
    const QString target = temp.path() + "/target";
    QDir().mkpath(target);
    if (!writePatternFile(source, megabytes * 1'000'000, 7)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }

    const bool plain = argc > 3 && std::strcmp(argv[3], "plain") == 0;
    WebRtcFilesSession session({}, !plain);
    if (!session.connect()) {
        std::fprintf(stderr, "peers did not connect\n");
        return 1;
    }
    // Pings: the host echoes on "control"; the controller measures.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> rtts;
    auto hostControl = session.hostChannels["control"];
    QObject::connect(hostControl.get(), &DataChannel::messageReceived,
                     [&](const QByteArray& d, bool) { hostControl->send(d); });
    QObject::connect(session.controllerControl.get(), &DataChannel::messageReceived, [&](const QByteArray& d, bool) {
        qint64 sent = 0;
        std::memcpy(&sent, d.constData(), sizeof sent);
        rtts.push_back(static_cast<double>(clock.nsecsElapsed() - sent) / 1e6);
    });
    auto ping = [&] {
        const qint64 now = clock.nsecsElapsed();
        session.controllerControl->send(QByteArray(reinterpret_cast<const char*>(&now), sizeof now));
    };
    for (int i = 0; i < 20; ++i) {
        ping();
        waitUntil([&] { return rtts.size() == static_cast<size_t>(i + 1); }, std::chrono::seconds(2));
    }
    std::printf("file transfer, %lld MB upload, encrypted chunks of %llu bytes, both peers in one process%s\n",
                static_cast<long long>(megabytes), static_cast<unsigned long long>(FileTransferService::chunkDataSize),
                plain ? ", channels without priorities" : "");
    std::printf("  idle ping round trip on control: median %.2f ms, p95 %.2f ms\n", bench::percentile(rtts, 0.5),
                bench::percentile(rtts, 0.95));

    bool allDone = true;
    for (const QString& cap : caps) {
        const std::uint64_t capBytes = cap.toULongLong() * 1024;
        session.setOptions(FileTransferOptions{.bufferedCap = capBytes});
        for (const bool upload : {true, false}) {
            QFile::remove(target + "/source.bin");
            QFile::remove(home.downloads() + "/source.bin");
            rtts.clear();
            std::uint64_t peakBuffered = 0;
            DataChannel& sendingChannel = upload ? *session.controllerFiles : *session.hostChannels["files"];

            const double cpuStart = bench::processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            std::optional<FileTransfer> started;
            auto start = [&]() -> QCoro::Task<> {
                try {
                    // Named first: temporaries inside a co_await expression are not safe with GCC 12.
                    const std::string from = source.toStdString(), into = target.toStdString();
                    const auto size = static_cast<std::uint64_t>(megabytes * 1'000'000);
                    auto task = upload ? session.controller->upload(from, into) : session.controller->download(from, size);
                    started = co_await std::move(task);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "transfer failed: %s\n", e.what());
                }
            };
            start();
            qint64 nextPing = 0;
            const bool done = waitUntil(
                [&] {
                    peakBuffered = std::max(peakBuffered, sendingChannel.bufferedAmount());
                    if (wall.elapsed() >= nextPing) {
                        ping();
                        nextPing = wall.elapsed() + 100;
                    }
                    const FileTransfer* t = started ? WebRtcFilesSession::find(upload ? *session.host : *session.controller,
                                                                               started->id)
                                                    : nullptr;
                    return t && t->status == TransferStatus::done;
                },
                std::chrono::minutes(5));
            const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
            const double cpu = bench::processCpuSeconds() - cpuStart;
            const QString arrived = upload ? target + "/source.bin" : home.downloads() + "/source.bin";
            allDone = allDone && done && sha256Of(source) == sha256Of(arrived);

            std::printf("  cap %5llu KiB %s: %.1f MB/s (%.2f s), CPU %.2f cores, peak buffered %.0f KiB; ping under "
                        "load median %.2f ms, p95 %.2f ms, max %.0f ms (%zu pings)%s\n",
                        static_cast<unsigned long long>(capBytes / 1024), upload ? "up  " : "down",
                        static_cast<double>(megabytes) / elapsed, elapsed, cpu / elapsed,
                        static_cast<double>(peakBuffered) / 1024, bench::percentile(rtts, 0.5),
                        bench::percentile(rtts, 0.95), bench::percentile(rtts, 1), rtts.size(), done ? "" : " NOT DONE");
        }
    }
    bench::printLoad();
    return allDone ? 0 : 1;
}
