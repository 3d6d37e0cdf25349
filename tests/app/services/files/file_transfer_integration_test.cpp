// File transfer between two real webrtcbin peers on loopback, inside a private network namespace.
#include "temp_home.h"
#include "tests/support/run_task.h"
#include "webrtc_files_session.h"

#include <gtest/gtest.h>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// Polls until the transfer with this id on the given side reaches status, or until limit runs out.
// find yields null until that side has a record for the id, which counts as not yet.
bool waitForStatus(const FileTransferService& service, const std::string& id, TransferStatus status,
                   std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            const FileTransfer* t = WebRtcFilesSession::find(service, id);
            return t && t->status == status;
        },
        limit);
}

// The 200 MB transfer runs once, through both session engines (session_files_integration_tests);
// here a file of several buffered caps is enough for the raw channel.
TEST(FileTransferOverWebRtc, AFileGoesUpAndComesBackUnchanged)
{
    TempHome home;
    WebRtcFilesSession session;
    ASSERT_TRUE(session.connect());
    const QString source = home.root() + "/big.bin";
    // The pattern file's digest is taken once and compared after each direction.
    ASSERT_TRUE(writePatternFile(source, 8'000'000, 1));
    const QByteArray digest = sha256Of(source);
    QDir().mkpath(home.root() + "/host");

    // upload resolves with the transfer record once started. Completion is awaited separately,
    // first on the controller, then on the host, which knows the transfer by the same id.
    const FileTransfer up =
        runTask(session.controller->upload(source.toStdString(), (home.root() + "/host").toStdString()));
    ASSERT_TRUE(waitForStatus(*session.controller, up.id, TransferStatus::done, 300s));
    ASSERT_TRUE(waitForStatus(*session.host, up.id, TransferStatus::done, 10s));
    EXPECT_EQ(sha256Of(home.root() + "/host/big.bin"), digest);

    const FileTransfer down = runTask(session.controller->download(up.remotePath, up.size));
    ASSERT_TRUE(waitForStatus(*session.controller, down.id, TransferStatus::done, 300s));
    // The download lands in the Downloads folder under the remote file's name.
    EXPECT_EQ(down.localPath, (home.downloads() + "/big.bin").toStdString());
    EXPECT_EQ(sha256Of(home.downloads() + "/big.bin"), digest);
}

TEST(FileTransferOverWebRtc, ADownloadCancelledHalfWayResumesFromWhatArrived)
{
    TempHome home;
    WebRtcFilesSession session;
    ASSERT_TRUE(session.connect());
    const qint64 size = 40'000'000;
    const QString source = home.root() + "/host/resume.bin";
    QDir().mkpath(home.root() + "/host");
    ASSERT_TRUE(writePatternFile(source, size, 2));

    // The download is cancelled once the controller holds at least half of the 40 MB.
    const FileTransfer first = runTask(session.controller->download(source.toStdString(), size));
    ASSERT_TRUE(
        waitUntil([&] { return WebRtcFilesSession::find(*session.controller, first.id)->offset >= size / 2; }, 120s));
    session.controller->cancel(first.id);
    ASSERT_TRUE(waitForStatus(*session.host, first.id, TransferStatus::cancelled, 10s));
    const std::uint64_t arrived = WebRtcFilesSession::find(*session.controller, first.id)->offset;
    const QString local = home.downloads() + "/resume.bin";
    // The partial file on disk has exactly the bytes the controller counted, and it is kept for
    // the next request.
    EXPECT_EQ(QFileInfo(local).size(), qint64(arrived));
    EXPECT_LT(arrived, std::uint64_t(size));

    const FileTransfer second = runTask(session.controller->download(source.toStdString(), size));
    // A second download of the same file resumes at that length, into the same local file, and
    // ends with the whole content.
    EXPECT_EQ(second.offset, arrived);
    EXPECT_EQ(second.localPath, local.toStdString());
    ASSERT_TRUE(waitForStatus(*session.controller, second.id, TransferStatus::done, 120s));
    EXPECT_EQ(WebRtcFilesSession::find(*session.host, second.id)->status, TransferStatus::done);
    EXPECT_EQ(sha256Of(local), sha256Of(source));
}

}  // namespace
}  // namespace pv::test
