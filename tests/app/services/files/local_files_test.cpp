// Where received files are written, and how a sender reads the receiver's reports.
#include "app/services/files/local_files.h"
#include "app/services/files/progress_reports.h"
#include "files_fixture.h"

namespace pv::test {
namespace {

TEST(WriteTarget, ResumesOnlyAShorterRegularFileAndNeverTouchesAnythingElse)
{
    TempHome home;
    const QString dir = home.root();
    writeFile(dir + "/short.bin", QByteArray(10, 'a'));
    writeFile(dir + "/equal.bin", QByteArray(100, 'a'));
    writeFile(dir + "/long.bin", QByteArray(200, 'a'));
    writeFile(dir + "/long (1).bin", QByteArray(300, 'a'));
    writeFile(dir + "/long (2).bin", QByteArray(30, 'a'));  // a partial copy from an earlier try
    QDir().mkpath(dir + "/folder");
    QFile::link(dir + "/short.bin", dir + "/link.bin");
    writeFile(dir + "/.profile", QByteArray(100, 'a'));

    const std::vector<std::pair<QString, std::pair<QString, std::uint64_t>>> cases = {
        {"new.bin", {"new.bin", 0}},        {"short.bin", {"short.bin", 10}}, {"equal.bin", {"equal (1).bin", 0}},
        {"long.bin", {"long (2).bin", 30}}, {"folder", {"folder (1)", 0}},    {"link.bin", {"link (1).bin", 0}},
        {".profile", {".profile (1)", 0}},
    };
    for (const auto& [name, expected] : cases) {
        const auto target = local_files::chooseWriteTarget(dir, name, 100);
        ASSERT_TRUE(target) << name.toStdString();
        EXPECT_EQ(target->path, dir + "/" + expected.first) << name.toStdString();
        EXPECT_EQ(target->resumeOffset, expected.second) << name.toStdString();
    }
}

TEST(WriteTarget, DownloadsGoToDocumentsWhenThereIsNoDownloadsFolder)
{
    TempHome home;
    EXPECT_EQ(local_files::downloadFolder(), home.downloads());
    QDir(home.downloads()).removeRecursively();
    EXPECT_EQ(local_files::downloadFolder(), home.root() + "/Documents");
    EXPECT_TRUE(QFileInfo(home.root() + "/Documents").isDir());
}

TEST(ProgressReports, OnlyAReportNoSentChunkExplainsRewindsTheSender)
{
    constexpr std::uint64_t MiB = ProgressReports::interval;
    constexpr std::uint64_t chunk = 65'483;
    ProgressReports reports;
    std::uint64_t sent = 0;
    auto sendUpTo = [&](std::uint64_t end) {
        for (; sent < end; sent += chunk) reports.chunkSent(sent, sent + chunk);
    };

    sendUpTo(5 * MiB);  // 4 MiB or so are still in flight when the first report arrives
    const std::uint64_t firstReport = (MiB / chunk + 1) * chunk;  // end of the chunk that passed 1 MiB
    EXPECT_FALSE(reports.rewindFor(firstReport));
    EXPECT_FALSE(reports.rewindFor((2 * MiB / chunk + 1) * chunk));

    // The receiver stands elsewhere: rewind once, and ignore its repeats for the chunks in flight.
    EXPECT_EQ(reports.rewindFor(12'345), 12'345u);
    EXPECT_FALSE(reports.rewindFor(12'345));
    EXPECT_FALSE(reports.rewindFor(100));
    // Reports for the chunks sent from the new position count as ordinary ones again.
    sent = 12'345;
    sendUpTo(3 * MiB);
    const std::uint64_t next = 12'345 + ((MiB - 12'345) / chunk + 1) * chunk;
    EXPECT_FALSE(reports.rewindFor(next));
    // A report ahead of everything sent moves the sender forward.
    EXPECT_EQ(reports.rewindFor(7 * MiB), 7 * MiB);

    // A receiver that reports only exact multiples of 1 MiB (16 chunks of 64 KiB) is understood too.
    ProgressReports exact;
    for (std::uint64_t at = 0; at < 4 * MiB; at += 65'536) exact.chunkSent(at, at + 65'536);
    EXPECT_FALSE(exact.rewindFor(2 * MiB));
    EXPECT_FALSE(exact.rewindFor(3 * MiB));
}

}  // namespace
}  // namespace pv::test
