// File transfer through two session engines: the real peraview-server on 127.0.0.1, real webrtcbin
// peers on loopback, the controller browsing and moving files on the host's disk (a temporary home).
#include "app/services/files/file_transfer_error.h"
#include "app/services/files/file_transfer_service.h"
#include "tests/app/services/files/sample_files.h"
#include "tests/app/services/files/temp_home.h"
#include "tests/app/services/session/integration/session_pair.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/support/run_task.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using R = SessionRight;

// Linear search by id; returns null when the service is null or no transfer has that id.
const FileTransfer* findTransfer(const FileTransferService* service, const std::string& id)
{
    if (!service) return nullptr;
    for (const auto& t : service->transfers())
        if (t.id == id) return &t;
    return nullptr;
}

// Looks the transfer up again on every poll, so it passes even when the transfer or the status
// only shows up later.
bool waitForStatus(const FileTransferService* service, const std::string& id, TransferStatus status,
                   std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            const FileTransfer* t = findTransfer(service, id);
            return t && t->status == status;
        },
        limit);
}

class SessionFilesIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = freshTestDir("pv-session-files");
        pair = std::make_unique<SessionPair>(dir);
        // On failure the server's log is printed to explain why the pair did not start.
        ASSERT_TRUE(pair->start()) << pair->server->logText();
    }
    void TearDown() override
    {
        // The controller is disposed before the pair is reset, and the test directory is removed
        // last.
        if (controller) controller->dispose();
        controller.reset();
        pair.reset();
        fs::remove_all(dir);
    }

    // A controller session asking for `rights`, connected, with the file-transfer service on both sides.
    bool connect(std::vector<SessionRight> rights)
    {
        controller = pair->newController();
        // The file services exist only after the session is up, so this waits up to 10 s for both
        // sides to have one.
        return pair->startSession(*controller, std::move(rights)) &&
               waitUntil([&] { return controller->files() && pair->hostEngine->files(); }, 10s);
    }
    FileTransferService* local() const { return controller->files(); }
    FileTransferService* remote() const { return pair->hostEngine->files(); }

    TempHome home;  // the host's home, and the controller's Downloads folder
    fs::path dir;
    std::unique_ptr<SessionPair> pair;
    std::unique_ptr<SessionEngine> controller;
};

// Example: 200,000,000 bytes in 4,000,000,000 ns gives 200 MB over 4 s, which is 50 MB/s.
double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return static_cast<double>(bytes) / 1e6 / (static_cast<double>(nanoseconds) / 1e9);
}

TEST_F(SessionFilesIntegrationTest, TheControllerBrowsesTheHostAndMovesA200MegabyteFileBothWays)
{
    ASSERT_TRUE(connect({R::control, R::files}));
    // Only the host, which granted files, serves its disk; the controller serves nothing.
    ASSERT_TRUE(remote()->servingAllowed());
    ASSERT_FALSE(local()->servingAllowed());
    std::vector<QString> hostNotices, controllerNotices;
    QObject::connect(pair->hostEngine.get(), &SessionEngine::sessionEvent,
                     [&](const QString& t) { hostNotices.push_back(t); });
    QObject::connect(controller.get(), &SessionEngine::sessionEvent,
                     [&](const QString& t) { controllerNotices.push_back(t); });

    const qint64 size = 200'000'000;
    const QString source = home.root() + "/outbox/Big File.bin";
    QDir().mkpath(home.root() + "/outbox");
    QDir().mkpath(home.root() + "/inbox");
    ASSERT_TRUE(writePatternFile(source, size, 11));
    const QByteArray digest = sha256Of(source);

    // Browsing: the roots are the home folder, then "/"; a folder lists its folders first.
    const auto roots = runTask(local()->listRemote(""));
    // An empty path returns the roots: the host's home first, then "/".
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].name, home.root().toStdString());
    EXPECT_EQ(roots[1].name, "/");
    // a.txt is created after the roots are read; the listing shows folders first, then files.
    ASSERT_TRUE(writePatternFile(home.root() + "/a.txt", 10, 12));
    const auto listing = runTask(local()->listRemote(roots[0].name));
    std::vector<std::string> names;  // leaving out the hidden folders the environment may have made
    for (const auto& e : listing)
        if (!e.name.starts_with(".")) names.push_back((e.dir ? "dir " : "") + e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"dir Downloads", "dir inbox", "dir outbox", "a.txt"}));

    // Up into the host's folder given with a trailing "/", and back down into the Downloads folder.
    QElapsedTimer clock;
    clock.start();
    // The target ends in "/", so the source's file name is appended to it to form remotePath.
    const FileTransfer up = runTask(local()->upload(source.toStdString(), roots[0].name + "/inbox/"));
    EXPECT_EQ(up.remotePath, (home.root() + "/inbox/Big File.bin").toStdString());
    // The host side is checked because it receives the upload; on timeout the message reports how
    // many bytes had arrived.
    ASSERT_TRUE(waitForStatus(remote(), up.id, TransferStatus::done, 300s))
        << findTransfer(remote(), up.id)->offset << " bytes arrived";
    const qint64 upNs = clock.nsecsElapsed();
    EXPECT_EQ(findTransfer(local(), up.id)->status, TransferStatus::done);
    EXPECT_EQ(sha256Of(QString::fromStdString(up.remotePath)), digest);

    clock.restart();
    // The download is given the expected size and lands in the controller's Downloads folder under
    // the same name.
    const FileTransfer down = runTask(local()->download(up.remotePath, static_cast<std::uint64_t>(size)));
    ASSERT_TRUE(waitForStatus(local(), down.id, TransferStatus::done, 300s))
        << findTransfer(local(), down.id)->offset << " bytes arrived";
    const qint64 downNs = clock.nsecsElapsed();
    EXPECT_EQ(down.localPath, (home.downloads() + "/Big File.bin").toStdString());
    EXPECT_EQ(sha256Of(QString::fromStdString(down.localPath)), digest);
    // Across both transfers each side raised exactly one transfer_done event.
    EXPECT_EQ(hostNotices, std::vector<QString>{"transfer_done"});
    EXPECT_EQ(controllerNotices, std::vector<QString>{"transfer_done"});

    const double upRate = megabytesPerSecond(size, upNs);
    const double downRate = megabytesPerSecond(size, downNs);
    std::printf("200 MB through the session engines: upload %.1f MB/s, download %.1f MB/s\n", upRate, downRate);
    RecordProperty("upload_mb_per_s", std::to_string(upRate));
    RecordProperty("download_mb_per_s", std::to_string(downRate));

    // The end of the session takes the services with it.
    runTask(controller->end("ended_by_client"));
    // The controller's service is gone as soon as end completes, while the host's goes
    // asynchronously within 10 s.
    EXPECT_EQ(controller->files(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return pair->hostEngine->files() == nullptr; }, 10s));
}

TEST_F(SessionFilesIntegrationTest, ATransferCancelledHalfWayResumesFromWhatArrived)
{
    ASSERT_TRUE(connect({R::control, R::files}));
    const qint64 size = 40'000'000;
    QDir().mkpath(home.root() + "/host");
    QDir().mkpath(home.root() + "/mine");

    struct Case {
        const char* name;
        bool upload;
    };
    // The same steps run once as an upload and once as a download, each with its own file pattern.
    for (const Case& c : {Case{"up.bin", true}, Case{"down.bin", false}}) {
        SCOPED_TRACE(c.name);
        const QString source = home.root() + (c.upload ? "/mine/" : "/host/") + c.name;
        const QString target = c.upload ? home.root() + "/host/" + c.name : home.downloads() + "/" + c.name;
        ASSERT_TRUE(writePatternFile(source, size, c.upload ? 21 : 22));
        // In an upload the controller sends and the host receives; in a download it is the other
        // way round.
        FileTransferService* sender = c.upload ? local() : remote();
        FileTransferService* receiver = c.upload ? remote() : local();
        auto start = [&] {
            return c.upload ? runTask(local()->upload(source.toStdString(), (home.root() + "/host").toStdString()))
                            : runTask(local()->download(source.toStdString(), static_cast<std::uint64_t>(size)));
        };

        const FileTransfer first = start();
        // Waits until the receiver holds at least half the file, 20,000,000 bytes.
        ASSERT_TRUE(waitUntil(
            [&] {
                const FileTransfer* t = findTransfer(receiver, first.id);
                return t && t->offset >= std::uint64_t(size / 2);
            },
            120s));
        // The controller cancels, and the host must see the transfer as cancelled.
        local()->cancel(first.id);
        ASSERT_TRUE(waitForStatus(remote(), first.id, TransferStatus::cancelled, 10s));
        const std::uint64_t arrived = findTransfer(receiver, first.id)->offset;
        // The partial file on disk is exactly as long as what the receiver counted.
        EXPECT_EQ(QFileInfo(target).size(), qint64(arrived));
        EXPECT_LT(arrived, std::uint64_t(size));

        // The restart: the sender starts at what the receiver has (its first report is at most one chunk
        // further), and only the rest moves.
        std::optional<std::uint64_t> firstOffset;
        // Records the offset of the sender's first running report for the new transfer of the same
        // name.
        const auto watch = QObject::connect(sender, &FileTransferService::changed, [&] {
            for (const auto& t : sender->transfers())
                if (t.id != first.id && t.name == c.name && t.status == TransferStatus::running && !firstOffset)
                    firstOffset = t.offset;
        });
        const FileTransfer second = start();
        // The restart begins at what had already arrived, so only the remaining bytes move.
        EXPECT_EQ(second.offset, arrived);
        EXPECT_EQ(c.upload ? second.remotePath : second.localPath, target.toStdString());
        ASSERT_TRUE(waitForStatus(receiver, second.id, TransferStatus::done, 120s));
        QObject::disconnect(watch);
        ASSERT_TRUE(firstOffset);
        EXPECT_GE(*firstOffset, arrived);
        EXPECT_LE(*firstOffset, arrived + FileTransferService::chunkDataSize);
        EXPECT_EQ(findTransfer(sender, second.id)->status, TransferStatus::done);
        EXPECT_EQ(sha256Of(target), sha256Of(source));
    }
}

TEST_F(SessionFilesIntegrationTest, AHostThatDidNotGrantFilesShowsNothing)
{
    // The host grants only control even though the controller asks for control and files.
    pair->grant = std::vector<SessionRight>{R::control};
    ASSERT_TRUE(connect({R::control, R::files}));
    EXPECT_EQ(controller->state().rights, std::vector<SessionRight>{R::control});
    EXPECT_FALSE(remote()->servingAllowed());

    ASSERT_TRUE(writePatternFile(home.root() + "/private.txt", 100, 13));
    // The host does not answer the listing, so the request fails with a timeout error.
    try {
        runTask(local()->listRemote(home.root().toStdString()));
        ADD_FAILURE() << "the host answered a listing";
    } catch (const FileTransferError& e) {
        EXPECT_STREQ(e.what(), "timeout");
    }
    const FileTransfer down = runTask(local()->download((home.root() + "/private.txt").toStdString(), 100));
    // The download is accepted locally, but no bytes arrive within 2 s and the host records no
    // transfer.
    EXPECT_FALSE(waitUntil([&] { return findTransfer(local(), down.id)->offset > 0; }, 2s));
    EXPECT_TRUE(remote()->transfers().empty());
}

}  // namespace
}  // namespace pv::test
