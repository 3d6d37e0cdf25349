// The file-transfer service, both sides on linked fake channels with real ciphers and real files
// under a temporary home; time on the manual clock.
#include "app/services/files/file_transfer_error.h"
#include "files_fixture.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/run_task.h"

#include <sys/resource.h>

#include <csignal>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// Renders entries as names, with folders prefixed by "dir ", so one vector comparison checks
// order, names and kinds.
std::vector<std::string> names(const std::vector<RemoteFileEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back((e.dir ? "dir " : "") + e.name);
    return out;
}

TEST_F(FilesTest, ListingPutsFoldersFirstIgnoringCaseAndLeavesOutUnreadableEntries)
{
    const QString dir = folder("list");
    for (const char* sub : {"zeta", "Alpha", "beta"}) QDir().mkpath(dir + "/" + sub);
    writeFile(dir + "/b.txt", "abc");
    writeFile(dir + "/A.txt", "");
    writeFile(dir + "/C.md", "");
    writeFile(dir + "/.hidden", "");
    QFile::link(dir + "/nowhere", dir + "/dangling");  // its status cannot be read
    // A link to a folder is listed as a folder under its own name.
    QFile::link(dir + "/zeta", dir + "/linked");

    auto listing = start(controller.service->listRemote(dir.toStdString()));
    ASSERT_TRUE(settleUntil([&] { return listing->done; }));
    ASSERT_EQ(listing->error, "");
    // Folders come before files, each group ordered without regard to case. The dangling link is
    // left out and the hidden file is kept.
    EXPECT_EQ(names(*listing->value), (std::vector<std::string>{"dir Alpha", "dir beta", "dir linked", "dir zeta",
                                                                ".hidden", "A.txt", "b.txt", "C.md"}));
    // Index 6 is b.txt, the only file with content. Its size is 3 and its modification time is
    // close to now.
    const RemoteFileEntry& b = (*listing->value)[6];
    EXPECT_EQ(b.size, 3);
    ASSERT_TRUE(b.mtime);
    EXPECT_LT(std::chrono::abs(*b.mtime - DateTime::now()), std::chrono::minutes(5));

    // An empty path asks for the roots: the temporary home and the filesystem root.
    auto roots = start(controller.service->listRemote(""));
    ASSERT_TRUE(settleUntil([&] { return roots->done; }));
    EXPECT_EQ(names(*roots->value), (std::vector<std::string>{"dir " + home.root().toStdString(), "dir /"}));

    // A folder that does not exist gives an empty listing, not an error.
    auto missing = start(controller.service->listRemote((dir + "/none").toStdString()));
    ASSERT_TRUE(settleUntil([&] { return missing->done; }));
    EXPECT_TRUE(missing->value->empty());
}

TEST_F(FilesTest, AFolderTooBigForOneMessageIsListedAsFarAsItFits)
{
    const QString dir = folder("big");
    QDir().mkpath(dir + "/sub");
    // 1500 files with long names, more than fit in one message.
    for (int i = 0; i < 1500; ++i)
        writeFile(dir + QString("/file-%1-with-a-rather-long-name-to-fill.bin").arg(i, 4, 10, QChar('0')), "");

    DebugLogCapture log;
    auto listing = start(controller.service->listRemote(dir.toStdString()));
    ASSERT_TRUE(settleUntil([&] { return listing->done; }));
    ASSERT_EQ(listing->error, "");
    // The listing is cut short: more than 100 entries arrive but not all 1501. The folder sub is
    // still first because folders sort ahead.
    EXPECT_GT(listing->value->size(), 100u);
    EXPECT_LT(listing->value->size(), 1501u);
    EXPECT_EQ(listing->value->front().name, "sub");
    // Every frame the host sent fits the channel's message limit, and the cut is logged exactly
    // once.
    for (const auto& f : sentBy(host)) EXPECT_LE(f.wireSize, std::size_t(DataChannel::maxMessageSize));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(FilesTest, ASideThatDoesNotServeIgnoresRequestsAndItsListingTimesOut)
{
    const QString dir = folder("controller");
    writeFile(dir + "/secret.txt", "secret");

    // Here the host asks the controller, which does not serve files.
    auto listing = start(host.service->listRemote(dir.toStdString()));
    settle();
    // Requests delivered to the controller as if from the host get no reply, create no transfer
    // and write nothing.
    inject(controller, host,
           FileGetRequest{.xfer = uuidV4(), .path = (dir + "/secret.txt").toStdString(), .offset = 0});
    inject(controller, host, FilePutRequest{.xfer = uuidV4(), .path = (dir + "/planted.txt").toStdString(), .size = 3});
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_TRUE(controller.service->transfers().empty());
    EXPECT_FALSE(QFile::exists(dir + "/planted.txt"));

    // The listing fails at exactly 15 s. At 14,999 ms it is still waiting; one more millisecond
    // ends it with "timeout".
    clock.advance(14'999ms);
    settle();
    EXPECT_FALSE(listing->done);
    clock.advance(1ms);
    settle();
    EXPECT_TRUE(listing->done);
    EXPECT_EQ(listing->error, "timeout");
}

TEST_F(FilesTest, UploadAndDownloadCarryTheFileWithProgressEveryMebibyte)
{
    // 2 MiB and 777 bytes, so the data crosses two MiB marks and ends partway through a chunk.
    const QByteArray data = pattern(2 * MiB + 777, 1);
    const QString local = home.root() + "/local/report.bin";
    writeFile(local, data);
    const QString remote = folder("remote");

    auto up = start(controller.service->upload(local.toStdString(), remote.toStdString()));
    settle();
    ASSERT_EQ(up->error, "");
    EXPECT_EQ(readFile(remote + "/report.bin"), data);
    EXPECT_EQ(controller.last().status, TransferStatus::done);
    EXPECT_EQ(host.last().status, TransferStatus::done);
    // The host records the upload as a download into the joined path. Only the receiving side
    // reports transfer_done.
    EXPECT_EQ(host.last().direction, TransferDirection::download);
    EXPECT_EQ(host.last().localPath, (remote + "/report.bin").toStdString());
    EXPECT_EQ(host.events, std::vector<std::string>{"transfer_done"});
    EXPECT_TRUE(controller.events.empty());

    // Chunks follow each other without a gap or a repeat, and each encrypted one fits the channel.
    std::uint64_t expected = 0;
    for (const auto& c : chunksSentBy(controller)) {
        EXPECT_EQ(*c.chunkOffset, expected);
        EXPECT_LE(c.wireSize, std::size_t(DataChannel::maxMessageSize));
        expected += c.chunkSize;
    }
    EXPECT_EQ(expected, std::uint64_t(data.size()));
    // Full chunks are sized to fill a channel message exactly.
    EXPECT_EQ(chunksSentBy(controller).front().wireSize, std::size_t(DataChannel::maxMessageSize));
    // One report each time the receiver passes a multiple of 1 MiB (chunks do not end on one).
    const auto progress = messagesSentBy(host, "progress");
    // With 2 MiB + 777 bytes that makes two reports, each less than one chunk past its mark.
    ASSERT_EQ(progress.size(), 2u);
    for (std::uint64_t i = 0; i < 2; ++i) {
        const auto offset = progress[i]["offset"].get<std::uint64_t>();
        EXPECT_GE(offset, (i + 1) * MiB);
        EXPECT_LT(offset, (i + 1) * MiB + FileTransferService::chunkDataSize);
    }

    auto down = start(controller.service->download((remote + "/report.bin").toStdString(), data.size()));
    settle();
    ASSERT_EQ(down->error, "");
    // A download goes to the Downloads folder under the remote name.
    EXPECT_EQ(down->value->localPath, (home.downloads() + "/report.bin").toStdString());
    EXPECT_EQ(readFile(home.downloads() + "/report.bin"), data);
    EXPECT_EQ(controller.last().status, TransferStatus::done);
    EXPECT_EQ(controller.last().offset, std::uint64_t(data.size()));
    // On the host the transfer is an upload, with no remote path of its own.
    EXPECT_EQ(host.last().direction, TransferDirection::upload);
    EXPECT_EQ(host.last().remotePath, "");
    EXPECT_EQ(controller.events, std::vector<std::string>{"transfer_done"});
}

TEST_F(FilesTest, UploadJoinsTheFolderAndTheNameWithOneSeparator)
{
    const QString local = home.root() + "/up.bin";
    writeFile(local, "x");
    const std::string dir = folder("target").toStdString();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir + "/", dir + "/up.bin"},
        {dir, dir + "/up.bin"},
        {"C:\\Users\\", "C:\\Users\\up.bin"},
        {"C:\\Users", "C:\\Users\\up.bin"},
    };
    for (const auto& [remoteFolder, remotePath] : cases) {
        start(controller.service->upload(local.toStdString(), remoteFolder));
        settle();
        EXPECT_EQ(controller.last().remotePath, remotePath) << remoteFolder;
        // The put request carries the same joined path.
        EXPECT_EQ(messagesSentBy(controller, "put").back()["path"], remotePath);
    }
    EXPECT_EQ(readFile(QString::fromStdString(dir) + "/up.bin"), "x");
}

TEST_F(FilesTest, RequestsTheHostCannotServeAreRefusedWithAReason)
{
    const QString dir = folder("serve");
    QFile sparse(dir + "/huge.img");  // one byte over the limit, without using the disk
    // resize extends the file to maxFileSize + 1 bytes.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(FileTransferService::maxFileSize) + 1));
    sparse.close();
    const std::string d = dir.toStdString();

    // Each request sent to the host is paired with the reason it must be refused with. A missing
    // file or a folder gives not_found, and anything over maxFileSize gives too_large. A put into
    // a missing folder, to a relative path or to a path ending in .. gives write_failed.
    const std::vector<std::pair<FileMessage, std::string>> cases = {
        {FileGetRequest{.xfer = uuidV4(), .path = d + "/missing.txt", .offset = 0}, "not_found"},
        {FileGetRequest{.xfer = uuidV4(), .path = d, .offset = 0}, "not_found"},
        {FileGetRequest{.xfer = uuidV4(), .path = d + "/huge.img", .offset = 0}, "too_large"},
        {FilePutRequest{.xfer = uuidV4(), .path = d + "/new.bin", .size = FileTransferService::maxFileSize + 1},
         "too_large"},
        {FilePutRequest{.xfer = uuidV4(), .path = d + "/no/such/folder/new.bin", .size = 1}, "write_failed"},
        {FilePutRequest{.xfer = uuidV4(), .path = "relative.bin", .size = 1}, "write_failed"},
        {FilePutRequest{.xfer = uuidV4(), .path = d + "/..", .size = 1}, "write_failed"},
    };
    for (const auto& [request, reason] : cases) {
        // Cleared so that only this request's answer is counted.
        host.sent.clear();
        inject(host, controller, request);
        const auto cancels = messagesSentBy(host, "cancel");
        // Exactly one cancel answers each refusal; the failure message shows the request.
        ASSERT_EQ(cancels.size(), 1u) << encodeFileMessage(request).dump();
        EXPECT_EQ(cancels[0]["reason"], reason) << encodeFileMessage(request).dump();
    }
    // No refused request leaves a transfer behind, and the relative path was not created in the
    // working folder.
    EXPECT_TRUE(host.service->transfers().empty());
    EXPECT_FALSE(QFile::exists("relative.bin"));

    // What the caller sees of such refusals, and of sizes it refuses itself.
    auto down = start(controller.service->download(d + "/missing.txt", 10));
    settle();
    EXPECT_EQ(controller.last().status, TransferStatus::cancelled);
    const QString local = home.root() + "/small.bin";
    writeFile(local, "abc");
    auto up = start(controller.service->upload(local.toStdString(), d + "/no/such/folder"));
    settle();
    EXPECT_EQ(up->error, "write_failed");
    EXPECT_EQ(controller.last().status, TransferStatus::failed);

    // Sizes over the limit are refused on the controller itself with FileTooLargeError. This
    // covers a declared download size and an upload of the oversized sparse file.
    EXPECT_THROW(runTask(controller.service->download(d + "/x", FileTransferService::maxFileSize + 1)),
                 FileTooLargeError);
    EXPECT_THROW(runTask(controller.service->upload(d + "/huge.img", d)), FileTooLargeError);
}

TEST_F(FilesTest, ChunkFramesUnder25BytesAreIgnoredAnd25BytesCarryNoData)
{
    dropToHost = true;  // the host never answers: the test plays the sending side
    auto down = start(controller.service->download("/srv/data.bin", 100));
    settle();
    ASSERT_EQ(down->error, "");
    // The transfer id as bytes, which chunk frames carry.
    const auto id = *parseUuid(down->value->id);
    controller.channel->sent.clear();
    const auto sentBefore = controller.sent.size();

    // Builds a chunk frame for the download, drops cut bytes from its end, then delivers it to the
    // controller.
    auto chunk = [&](std::uint64_t offset, std::string_view data, std::size_t cut = 0) {
        Bytes frame = file_frames::encodeChunk(id, offset, toBytes(data));
        frame.resize(frame.size() - cut);
        injectPlain(controller, host, frame);
    };
    chunk(9, "", 1);  // 24 bytes: not a chunk, so not even a wrong offset
    EXPECT_EQ(controller.sent.size(), sentBefore);
    chunk(0, "");  // 25 bytes at the expected offset: nothing to write
    EXPECT_EQ(controller.sent.size(), sentBefore);
    EXPECT_EQ(controller.last().offset, 0u);
    chunk(9, "");  // 25 bytes at a wrong offset: a chunk, answered with where the receiver stands
    ASSERT_EQ(messagesSentBy(controller, "progress").size(), 1u);
    EXPECT_EQ(messagesSentBy(controller, "progress")[0]["offset"], 0);
    // Data at the expected offset is written and moves the offset by its length, from 0 to 5.
    chunk(0, "hello");
    EXPECT_EQ(controller.last().offset, 5u);
    EXPECT_EQ(readFile(home.downloads() + "/data.bin"), "hello");

    DebugLogCapture log;
    // Forty raw bytes on the channel are not a valid frame. They are dropped with one log line.
    controller.channel->receiveForTests(QByteArray(40, 'x'));
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 returns 0 only when the line starts with the prefix.
    EXPECT_EQ(log.lines[0].rfind("files frame rejected: ", 0), 0u);
}

TEST_F(FilesTest, NoByteIsWrittenPastTheSizeATransferDeclared)
{
    // A "put" of 10 bytes whose sender then sends more: the receiver keeps the file at what was declared.
    const std::string xfer = uuidV4();
    const QString target = folder("bounded") + "/small.bin";
    // A put of 10 bytes, which the controller answers with one ready.
    inject(host, controller, FilePutRequest{.xfer = xfer, .path = target.toStdString(), .size = 10});
    ASSERT_EQ(messagesSentBy(host, "ready").size(), 1u);
    const auto id = *parseUuid(xfer);
    DebugLogCapture log;
    injectPlain(host, controller, file_frames::encodeChunk(id, 0, toBytes("0123456")));
    // Offset 7 plus 17 bytes would end at 24, past the declared 10. The whole chunk is refused
    // rather than cut, so the file keeps only the first 7 bytes.
    injectPlain(host, controller, file_frames::encodeChunk(id, 7, toBytes("789 and much more")));
    EXPECT_EQ(readFile(target), "0123456");
    EXPECT_EQ(host.last().status, TransferStatus::failed);
    ASSERT_EQ(messagesSentBy(host, "cancel").size(), 1u);
    EXPECT_EQ(messagesSentBy(host, "cancel")[0]["reason"], "too_large");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].rfind("files chunk rejected: ", 0), 0u) << log.lines[0];

    // A download, whose size the sender's "meta" set, is bounded the same way.
    dropToHost = true;
    auto down = start(controller.service->download("/srv/data.bin", 100));
    settle();
    const std::string downId = down->value->id;
    // The sender's meta lowers the size from the requested 100 to 3. A 4-byte chunk is then
    // refused and nothing is written.
    inject(controller, host, FileMeta{.xfer = downId, .size = 3});
    injectPlain(controller, host, file_frames::encodeChunk(*parseUuid(downId), 0, toBytes("four")));
    EXPECT_EQ(readFile(home.downloads() + "/data.bin"), "");
    EXPECT_EQ(controller.last().status, TransferStatus::failed);
}

TEST_F(FilesTest, UploadWaitsTwentySecondsForTheOtherSideThenFailsAndTellsIt)
{
    dropToHost = true;
    const QString local = home.root() + "/a.bin";
    writeFile(local, "abc");
    auto up = start(controller.service->upload(local.toStdString(), "/srv"));
    settle();
    // Without an answer the upload stays pending.
    EXPECT_EQ(controller.last().status, TransferStatus::pending);
    // The wait is 20 s: at 19,999 ms the call is still open, and one more millisecond fails it.
    clock.advance(19'999ms);
    settle();
    EXPECT_FALSE(up->done);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(up->error, "timeout");
    EXPECT_EQ(controller.last().status, TransferStatus::failed);
    // A late answer has nothing to resume; the other side is told to close what it prepared.
    ASSERT_EQ(messagesSentBy(controller, "cancel").size(), 1u);
    // A ready that arrives after the timeout sends no chunk.
    inject(controller, host, FileReady{.xfer = controller.last().id, .offset = 0});
    EXPECT_TRUE(chunksSentBy(controller).empty());
}

// Pauses the sender's pump once it has sent `after` bytes: its channel then reports a full buffer.
struct PumpBrake {
    // Connects to the sender's changed signal. The first time the newest transfer's offset reaches
    // after, the channel reports one byte over the buffered cap, which stops the pump until
    // release.
    PumpBrake(FilesSide& sender, std::uint64_t after) : side(sender)
    {
        connection = QObject::connect(sender.service.get(), &FileTransferService::changed, [this, after] {
            const auto& ts = side.service->transfers();
            if (!engaged && !ts.empty() && ts.back().offset >= after) {
                side.channel->setBufferedAmountForTests(FileTransferOptions{}.bufferedCap + 1);
                engaged = true;
            }
        });
    }
    // Disconnects because the lambda captures this.
    ~PumpBrake() { QObject::disconnect(connection); }
    // Not copyable, since the connection holds this object's address.
    PumpBrake(const PumpBrake&) = delete;
    PumpBrake& operator=(const PumpBrake&) = delete;
    // A zero buffered amount lets the pump go on at its next look.
    void release() { side.channel->setBufferedAmountForTests(0); }

    FilesSide& side;
    QMetaObject::Connection connection;
    bool engaged = false;
};

TEST_F(FilesTest, EitherSideCancelsARunningTransfer)
{
    // The same scenario runs twice: once the sending controller cancels, once the receiving host
    // does.
    for (const bool senderCancels : {true, false}) {
        SCOPED_TRACE(senderCancels ? "sender cancels" : "receiver cancels");
        const QString local = home.root() + "/big.bin";
        writeFile(local, pattern(4 * MiB, 2));
        const QString remote = folder(senderCancels ? "by-sender" : "by-receiver");
        // The pump halts after 1 MiB of the 4 MiB file, so the transfer is still running when
        // cancelled.
        PumpBrake brake(controller, MiB);
        start(controller.service->upload(local.toStdString(), remote.toStdString()));
        settle();
        ASSERT_TRUE(brake.engaged);
        const auto chunksBefore = chunksSentBy(controller).size();

        FilesSide& canceller = senderCancels ? controller : host;
        canceller.service->cancel(canceller.last().id);
        settle();
        // Releasing the brake and letting a second pass shows the cancelled sender does not
        // resume.
        brake.release();
        clock.advance(1s);
        settle();

        EXPECT_EQ(controller.last().status, TransferStatus::cancelled);
        EXPECT_EQ(host.last().status, TransferStatus::cancelled);
        // No chunk follows the cancel and no done is ever sent. The receiver keeps its partial
        // file at the length it counted and reports no transfer_done.
        EXPECT_EQ(chunksSentBy(controller).size(), chunksBefore);
        EXPECT_TRUE(messagesSentBy(controller, "done").empty());
        EXPECT_EQ(QFileInfo(remote + "/big.bin").size(), qint64(host.last().offset));
        EXPECT_LT(host.last().offset, 4 * MiB);
        EXPECT_TRUE(host.events.empty());

        // Cancelling again, or a late "done", changes nothing.
        const auto sentCount = canceller.sent.size();
        canceller.service->cancel(canceller.last().id);
        settle();
        EXPECT_EQ(canceller.sent.size(), sentCount);
        inject(host, controller, FileDone{.xfer = host.last().id});
        EXPECT_EQ(host.last().status, TransferStatus::cancelled);
    }
    // Cancelling an unknown id throws.
    EXPECT_THROW(controller.service->cancel("no-such-id"), FileTransferError);
}

TEST_F(FilesTest, ATransferResumesFromTheLengthTheReceiverAlreadyHas)
{
    const QByteArray data = pattern(2 * MiB + 123, 3);
    // 700,001 bytes, which is not on a chunk boundary.
    const qsizetype had = 700'001;
    const QString remote = folder("resume");

    // Download: the Downloads folder holds the beginning of the file.
    writeFile(remote + "/down.bin", data);
    writeFile(home.downloads() + "/down.bin", data.left(had));
    auto down = start(controller.service->download((remote + "/down.bin").toStdString(), data.size()));
    settle();
    ASSERT_EQ(down->error, "");
    // The existing partial file sets the starting offset, and the get request carries it.
    EXPECT_EQ(down->value->offset, std::uint64_t(had));
    EXPECT_EQ(messagesSentBy(controller, "get").back()["offset"], had);
    EXPECT_EQ(readFile(home.downloads() + "/down.bin"), data);

    // Upload: the host's folder holds the beginning of the file.
    const QString local = home.root() + "/up.bin";
    writeFile(local, data);
    writeFile(remote + "/up.bin", data.left(had));
    auto up = start(controller.service->upload(local.toStdString(), remote.toStdString()));
    settle();
    ASSERT_EQ(up->error, "");
    EXPECT_EQ(up->value->offset, std::uint64_t(had));
    // For an upload, the host's partial file sets where the first chunk starts.
    EXPECT_EQ(chunksSentBy(controller).front().chunkOffset, std::uint64_t(had));
    EXPECT_EQ(readFile(remote + "/up.bin"), data);
}

TEST_F(FilesTest, AnExistingFileThatIsNotShorterIsKeptAndTheNewOneGoesBesideIt)
{
    const QByteArray data = pattern(300'000, 4);
    const QByteArray other = pattern(400'000, 5);
    const QString remote = folder("keep");
    writeFile(remote + "/photo.jpg", data);
    writeFile(home.downloads() + "/photo.jpg", other);
    auto down = start(controller.service->download((remote + "/photo.jpg").toStdString(), data.size()));
    settle();
    // The existing 400,000-byte file is longer than the 300,000 bytes to fetch. It is kept, and
    // the download goes to photo (1).jpg.
    EXPECT_EQ(down->value->localPath, (home.downloads() + "/photo (1).jpg").toStdString());
    EXPECT_EQ(readFile(home.downloads() + "/photo (1).jpg"), data);
    EXPECT_EQ(readFile(home.downloads() + "/photo.jpg"), other);

    const QString local = home.root() + "/notes.txt";
    writeFile(local, data);
    writeFile(remote + "/notes.txt", other.left(data.size()));  // same length, other content
    start(controller.service->upload(local.toStdString(), remote.toStdString()));
    settle();
    // A file of the same length is not resumed either. The upload goes beside it as notes (1).txt,
    // leaving the old content.
    EXPECT_EQ(host.last().localPath, (remote + "/notes (1).txt").toStdString());
    EXPECT_EQ(readFile(remote + "/notes (1).txt"), data);
    EXPECT_EQ(readFile(remote + "/notes.txt"), other.left(data.size()));
}

TEST_F(FilesTest, TwoTransfersIntoTheSameFileAtOnceNeverShareIt)
{
    const QByteArray data = pattern(MiB + 5, 9);
    const QString remote = folder("twice");
    writeFile(remote + "/twice.bin", data);
    const QString local = home.root() + "/mine/twice.bin";
    writeFile(local, data);

    // Asked twice before anything arrived: the second must not append to the file the first writes.
    auto down1 = start(controller.service->download((remote + "/twice.bin").toStdString(), data.size()));
    auto down2 = start(controller.service->download((remote + "/twice.bin").toStdString(), data.size()));
    const QString target = folder("target");
    auto up1 = start(controller.service->upload(local.toStdString(), target.toStdString()));
    auto up2 = start(controller.service->upload(local.toStdString(), target.toStdString()));
    settle();
    // The second download gets twice (1).bin rather than writing into the first one's file, and
    // the second upload does the same on the host.
    ASSERT_TRUE(down1->value && down2->value && up1->value && up2->value);
    EXPECT_EQ(down2->value->localPath, (home.downloads() + "/twice (1).bin").toStdString());
    // All four files end whole and every transfer ends done.
    for (const QString& path : {home.downloads() + "/twice.bin", home.downloads() + "/twice (1).bin",
                                target + "/twice.bin", target + "/twice (1).bin"})
        EXPECT_EQ(readFile(path), data) << path.toStdString();
    for (const auto& t : controller.service->transfers()) EXPECT_EQ(t.status, TransferStatus::done) << t.name;
}

TEST_F(FilesTest, ADownloadTakesOnlyAPlainFileNameFromTheRemotePath)
{
    dropToHost = true;
    // Remote paths with no plain file name at the end (empty, a root, . or ..) are refused before
    // any transfer is made or anything is sent.
    for (const char* bad : {"", "/", "/srv/..", "C:\\data\\..", "/srv/."}) {
        EXPECT_THROW(runTask(controller.service->download(bad, 10)), FileTransferError) << bad;
    }
    EXPECT_TRUE(controller.service->transfers().empty());
    EXPECT_TRUE(controller.channel->sent.empty());

    // A Windows path still yields its last component as the local name, and the get request keeps
    // the path unchanged.
    auto down = start(controller.service->download("C:\\Users\\Ann\\report.pdf", 10));
    settle();
    EXPECT_EQ(down->value->localPath, (home.downloads() + "/report.pdf").toStdString());
    EXPECT_EQ(messagesSentBy(controller, "get").back()["path"], "C:\\Users\\Ann\\report.pdf");
}

TEST_F(FilesTest, TheSenderRewindsToAnOffsetTheReceiverReportsAndTheFileStaysWhole)
{
    const QByteArray data = pattern(3 * MiB, 6);
    const QString local = home.root() + "/rewind.bin";
    writeFile(local, data);
    const QString remote = folder("rewind");
    // The pump stops after 1 MiB of 3 MiB; receiverAt records where the host then stands.
    PumpBrake brake(controller, MiB);
    start(controller.service->upload(local.toStdString(), remote.toStdString()));
    settle();
    ASSERT_TRUE(brake.engaged);
    const auto firstAfter = chunksSentBy(controller).size();
    const std::uint64_t receiverAt = host.last().offset;

    // A report no chunk explains: the sender goes back to 12345 and reads from there.
    inject(controller, host, FileProgress{.xfer = controller.last().id, .offset = 12'345});
    brake.release();
    clock.advance(1s);
    settle();

    const auto chunks = chunksSentBy(controller);
    ASSERT_GT(chunks.size(), firstAfter + 1);
    EXPECT_EQ(*chunks[firstAfter].chunkOffset, 12'345u);
    // The chunk's data starts after its 25-byte header and matches the file at offset 12,345.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(chunks[firstAfter].plaintext.data()) + 25, 10),
              data.mid(12'345, 10));
    // The receiver, further on, answers those chunks with its own offset; the sender comes forward to
    // it once (the repeats of that answer change nothing) and goes on from there without a gap.
    std::size_t forward = firstAfter;
    while (forward < chunks.size() && *chunks[forward].chunkOffset != receiverAt) ++forward;
    // The resent stream does reach the receiver's offset.
    ASSERT_LT(forward, chunks.size());
    EXPECT_LE(forward - firstAfter, 4u);  // the few chunks sent before the answer arrived
    for (std::size_t i = forward + 1; i < chunks.size(); ++i)
        EXPECT_EQ(*chunks[i].chunkOffset, *chunks[i - 1].chunkOffset + chunks[i - 1].chunkSize);
    // Despite the rewind, the host's file matches the source byte for byte.
    EXPECT_EQ(readFile(remote + "/rewind.bin"), data);
    EXPECT_EQ(controller.last().status, TransferStatus::done);
    EXPECT_EQ(host.last().status, TransferStatus::done);
}

TEST_F(FilesTest, SendingWaitsWhileTheChannelHoldsMoreThanTheCap)
{
    const std::uint64_t cap = FileTransferOptions{}.bufferedCap;
    // One byte over the cap keeps the sender from sending.
    controller.channel->setBufferedAmountForTests(cap + 1);
    const QString local = home.root() + "/slow.bin";
    writeFile(local, pattern(200'000, 7));
    start(controller.service->upload(local.toStdString(), folder("slow").toStdString()));
    settle();
    // The transfer is running, but no chunk leaves. The look at 20 ms still finds the channel
    // full.
    EXPECT_EQ(controller.last().status, TransferStatus::running);
    EXPECT_TRUE(chunksSentBy(controller).empty());
    clock.advance(20ms);
    settle();
    EXPECT_TRUE(chunksSentBy(controller).empty());

    // At exactly the cap sending is allowed, since the sender waits only while the channel holds
    // more.
    controller.channel->setBufferedAmountForTests(cap);
    clock.advance(19ms);
    settle();
    EXPECT_TRUE(chunksSentBy(controller).empty());  // the next look is 20 ms after the last
    clock.advance(1ms);
    settle();
    // The look at 40 ms finds room, and the 200,000 bytes go out in four chunks.
    EXPECT_EQ(chunksSentBy(controller).size(), 4u);
    EXPECT_EQ(host.last().status, TransferStatus::done);
}

TEST_F(FilesTest, TheChannelDrainingToItsLowWaterWakesTheSenderAtOnce)
{
    const std::uint64_t cap = FileTransferOptions{}.bufferedCap;
    // The channel's low-water threshold is half the cap.
    EXPECT_EQ(controller.channel->thresholdForTests(), cap / 2);
    controller.channel->setBufferedAmountForTests(cap + 1);
    const QString local = home.root() + "/paced.bin";
    writeFile(local, pattern(200'000, 9));
    start(controller.service->upload(local.toStdString(), folder("paced").toStdString()));
    settle();
    EXPECT_TRUE(chunksSentBy(controller).empty());

    controller.channel->setBufferedAmountForTests(cap / 2);  // the low-water event, no time passed
    settle();
    // The event wakes the sender without a timer, and the whole file is sent.
    EXPECT_EQ(chunksSentBy(controller).size(), 4u);
    EXPECT_EQ(host.last().status, TransferStatus::done);
}

// Ignores SIGXFSZ and limits the size of files this process writes, for the life of the object.
struct FileSizeLimit {
    // Saves the current limit and ignores SIGXFSZ, so a write past the limit fails with an error
    // instead of ending the process. Only the soft limit is lowered to bytes.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Restores the saved limit and the previous handler.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    rlimit old{};
    void (*previous)(int) = nullptr;
};

TEST_F(FilesTest, AWriteThatFailsEndsTheTransferAndStopsTheSender)
{
    const QString local = home.root() + "/full.bin";
    writeFile(local, pattern(2 * MiB, 8));
    DebugLogCapture log;
    {
        // The limit covers the whole process, so the host's writes fail once its file would pass 1
        // MiB. The braces restore the limit before the checks.
        FileSizeLimit limit(MiB);
        start(controller.service->upload(local.toStdString(), folder("full").toStdString()));
        settle();
    }
    // The host fails the transfer and sends write_failed, and the sender ends cancelled short of 2
    // MiB.
    EXPECT_EQ(host.last().status, TransferStatus::failed);
    EXPECT_EQ(controller.last().status, TransferStatus::cancelled);
    EXPECT_EQ(messagesSentBy(host, "cancel").at(0)["reason"], "write_failed");
    EXPECT_LT(controller.last().offset, 2 * MiB);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].rfind("files write failed: ", 0), 0u);
}

TEST_F(FilesTest, DisposeFailsWaitingCallsAndEndsNotification)
{
    dropToHost = true;
    // The listing stays waiting, since the host never answers.
    auto listing = start(controller.service->listRemote("/"));
    settle();
    int changes = 0;
    QObject::connect(controller.service.get(), &FileTransferService::changed, [&] { ++changes; });
    // dispose fails the waiting listing with "disposed".
    controller.service->dispose();
    settle();
    EXPECT_EQ(listing->error, "disposed");
    // A result arriving after dispose raises no changed signal, and new calls throw.
    inject(controller, host, FileListResult{.path = "/", .items = {}});
    EXPECT_EQ(changes, 0);
    EXPECT_THROW(runTask(controller.service->listRemote("/")), FileTransferError);
}

}  // namespace
}  // namespace pv::test
