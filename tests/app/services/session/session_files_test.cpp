// The session engine's file transfer: which side serves, notices, and the end of the session.
#include "app/protocol/file_frames.h"
#include "app/protocol/file_messages.h"
#include "app/services/files/file_transfer_service.h"
#include "tests/app/services/files/temp_home.h"
#include "tests/app/services/session/session_test_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace pv::test {
namespace {

using R = SessionRight;

// Adds helpers that act as the remote side of the files channel: frames going in are encrypted
// with the peer's key, and frames the engine sent are decrypted and decoded into JSON messages or
// binary chunks.
class SessionFilesTest : public SessionTest {
protected:
    // The engine asks for its channels in the order control, files, stats, so index 1 is the files
    // channel.
    FakeDataChannel& files() const { return *channels.at(1); }

    // What the other side sends on the files channel.
    void deliverFiles(const FileMessage& message)
    {
        // A file message is encoded as JSON and wrapped as a files-channel frame, then goes
        // through the plain path so it is encrypted like every other frame.
        deliverFilesPlain(file_frames::encodeJson(encodeFileMessage(message)));
    }
    // Takes a frame that is already encoded, such as a chunk built with encodeChunk, so tests can
    // send binary data as well as messages.
    void deliverFilesPlain(const Bytes& plaintext)
    {
        // The engine decrypts every frame it receives, so the frame is encrypted with the peer's
        // key first.
        const Bytes frame = peer->encrypt(plaintext);
        files().receiveForTests(QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size())));
        // Lets the engine handle the frame before the caller checks its effects.
        settle();
    }
    // What the engine sent on the files channel, decrypted; clears it.
    std::vector<file_frames::Frame> takeSentFiles()
    {
        // Cleared only at the start of the next call, so the frames returned by the previous call
        // stay usable until then.
        plaintexts.clear();
        // std::exchange empties the fake channel's sent list while reading it, so a later call
        // sees only newer frames.
        for (const QByteArray& m : std::exchange(files().sent, {}))
            plaintexts.push_back(peer->decrypt(
                ByteView(reinterpret_cast<const std::uint8_t*>(m.constData()), static_cast<std::size_t>(m.size()))));
        // Decoding happens after every plaintext is stored, so the vector no longer grows while
        // frames point into it.
        std::vector<file_frames::Frame> out;
        for (const Bytes& p : plaintexts) out.push_back(file_frames::decode(p));
        return out;
    }
    std::vector<std::string> takeSentTags()
    {
        std::vector<std::string> tags;
        for (const auto& f : takeSentFiles()) {
            // A JSON frame gives its "t" field, or an empty string when it has none, and a chunk
            // gives "chunk", so one list shows the order of messages and data.
            if (const Json* json = std::get_if<Json>(&f)) tags.push_back(json->value("t", ""));
            if (std::get_if<file_frames::Chunk>(&f)) tags.push_back("chunk");
        }
        return tags;
    }

    // Holds the directory where the tests create their files.
    TempHome home;
    std::vector<Bytes> plaintexts;  // what decoded frames point into
};

// Serving needs both the host role and the files right, so a host without the right and a client
// with it both stay silent.
TEST_F(SessionFilesTest, OnlyAHostGrantedFilesServesTheOtherSide)
{
    // Six bytes of content, so a serving host answers the get with meta, a single chunk and done.
    QFile secret(home.root() + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    const std::string path = secret.fileName().toStdString();

    // One case for each combination: the role, the rights granted, and whether that engine may
    // serve.
    struct Case {
        SessionRole role;
        std::vector<SessionRight> granted;
        bool serves;
    };
    const std::vector<Case> cases = {
        {SessionRole::host, {R::files}, true},
        {SessionRole::host, {R::control, R::clipboard}, false},
        {SessionRole::client, {R::control, R::files}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sessionRoleName(c.role)) + " with " + std::to_string(c.granted.size()) + " rights");
        // SCOPED_TRACE above names the role and the number of rights, so a failure shows which
        // case broke.
        auto engine = c.role == SessionRole::host ? startedHost(c.granted) : startedClient(c.granted, c.granted);
        // The service exists even when it may not serve; servingAllowed is the separate switch
        // checked next.
        ASSERT_NE(engine->files(), nullptr);
        EXPECT_EQ(engine->files()->servingAllowed(), c.serves);

        // The listing is answered asynchronously, so the serving case waits for its reply before
        // the get and put arrive, which keeps "ls_result" first in the tags.
        deliverFiles(FileListRequest{.path = home.root().toStdString()});
        if (c.serves) {
            ASSERT_TRUE(waitUntil([&] {
                settle();
                return !files().sent.empty();
            }));
        }
        // A get of the secret file from offset 0 and a put of three bytes into the home directory;
        // a side that may not serve must do neither.
        deliverFiles(FileGetRequest{.xfer = uuidV4(), .path = path, .offset = 0});
        deliverFiles(FilePutRequest{.xfer = uuidV4(), .path = home.root().toStdString() + "/planted.txt", .size = 3});
        settle();

        const auto tags = takeSentTags();
        if (c.serves) {
            // Listing result, then meta, the single chunk and done for the six-byte file, then
            // ready for the put.
            EXPECT_EQ(tags, (std::vector<std::string>{"ls_result", "meta", "chunk", "done", "ready"}));
            // The put may have created the file, so it is removed here; the later cases check that
            // it does not exist.
            QFile::remove(home.root() + "/planted.txt");
        } else {
            EXPECT_TRUE(tags.empty());
            // A refused request leaves no transfer behind.
            EXPECT_TRUE(engine->files()->transfers().empty());
            EXPECT_FALSE(QFile::exists(home.root() + "/planted.txt"));
        }
        // Each case ends its session before the next case starts another one.
        runTask(engine->end("ended_by_host"));
    }
}

// A finished download is announced as a "transfer_done" event; ending the session drops the
// service and discards chunks that arrive later.
TEST_F(SessionFilesTest, AReceivedFileIsANoticeAndTheEndOfTheSessionStopsEveryTransfer)
{
    auto engine = startedClient({R::control, R::files}, {R::control, R::files});
    std::vector<QString> notices;
    QObject::connect(engine.get(), &SessionEngine::sessionEvent, [&](const QString& t) { notices.push_back(t); });
    int changes = 0;
    QObject::connect(engine.get(), &SessionEngine::changed, [&] { ++changes; });

    // A small download that completes.
    const FileTransfer small = runTask(engine->files()->download("/srv/small.txt", 2));
    // Drops the request the download sent; only what the other side sends matters in this test.
    takeSentFiles();
    // Chunk frames carry the transfer id as a UUID, so the string id of the transfer is parsed for
    // them.
    const auto uuid = *parseUuid(small.id);
    // Two bytes at offset 0 fill the two-byte file before done arrives.
    deliverFilesPlain(file_frames::encodeChunk(uuid, 0, toBytes("ok")));
    deliverFiles(FileDone{.xfer = small.id});
    EXPECT_EQ(notices, std::vector<QString>{"transfer_done"});
    EXPECT_GT(changes, 0);
    EXPECT_EQ(engine->files()->transfers().back().status, TransferStatus::done);

    // One still running when the session ends: the service goes, and later chunks write nothing.
    const FileTransfer big = runTask(engine->files()->download("/srv/big.bin", 100));
    deliverFilesPlain(file_frames::encodeChunk(*parseUuid(big.id), 0, toBytes("abc")));
    // QPointer turns null once the service object is deleted, which shows that it really goes and
    // is not only detached.
    QPointer<FileTransferService> service(engine->files());
    runTask(engine->end("ended_by_client"));
    EXPECT_EQ(engine->files(), nullptr);
    // A chunk at offset 3 that arrives after the end; it must not reach the local file.
    deliverFilesPlain(file_frames::encodeChunk(*parseUuid(big.id), 3, toBytes("def")));
    // Runs pending deferred deletions so that a service deleted later is gone before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(service.isNull());
    // Only the three bytes from before the end were written.
    EXPECT_EQ(QFileInfo(QString::fromStdString(big.localPath)).size(), 3);
}

TEST_F(SessionFilesTest, AHostStopsSendingWhenTheSessionEnds)
{
    auto engine = startedHost({R::files});
    QFile source(home.root() + "/large.bin");
    // 8 × 1,048,576 = 8,388,608 bytes, so the send is still running when the session ends.
    ASSERT_TRUE(source.open(QIODevice::WriteOnly) && source.resize(8 * 1'048'576));
    source.close();
    deliverFiles(FileGetRequest{.xfer = uuidV4(), .path = source.fileName().toStdString(), .offset = 0});
    // Shows that the send had started before the end.
    ASSERT_FALSE(takeSentTags().empty());  // "meta" and the first chunks

    runTask(engine->end("ended_by_host"));
    // 200 settles give a sender that is still running many chances to send more; none of what
    // follows may be a chunk.
    for (int i = 0; i < 200; ++i) settle();
    for (const auto& tag : takeSentTags()) EXPECT_NE(tag, "chunk");
    EXPECT_EQ(engine->files(), nullptr);
}

}  // namespace
}  // namespace pv::test
