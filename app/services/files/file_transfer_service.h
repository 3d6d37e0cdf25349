#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before Qt's.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFile>
#include <QObject>

#include "app/engine/clock.h"
#include "app/engine/completion.h"
#include "app/models/file_transfer.h"
#include "app/models/remote_file_entry.h"
#include "app/protocol/file_frames.h"
#include "app/protocol/file_messages.h"
#include "app/services/crypto/session_cipher.h"
#include "app/services/files/progress_reports.h"
#include "app/services/webrtc/data_channel.h"
#include "app/util/bytes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

struct FileTransferOptions {
    // A sender waits while more than this is queued on the channel, until the channel reports it has
    // drained to half of it (its low-water event; the poll interval is the fallback). Little queued
    // file data keeps the control channel's messages, which share the connection, from waiting
    // behind it (bench/file_transfer_bench measures both).
    std::uint64_t bufferedCap = 262'144;
    std::chrono::milliseconds pollInterval{20};
};

// File transfer and folder browsing over a session's "files" data channel, one per session and side.
// Every frame is encrypted with the session cipher. It keeps the session's transfers (in creation
// order) and their open files, and notifies `changed()` after each change.
//
// The session engine creates it once both the "files" channel and the session cipher exist:
//   FileTransferService(role == host && rights contain files, filesChannel,
//                       [&cipher](ByteView f) { return cipher.decrypt(f); },
//                       [&cipher](ByteView p) { return cipher.encrypt(p); },
//                       [engine](std::string text) { /* publish on the event stream */ }, clock)
// forwards `changed()` to its own listeners, and calls dispose() at clean-up before it closes the
// channel and disposes the cipher (the functions must stay callable until then).
//
// Only a serving side answers "ls", "get" and "put"; a side that does not serve ignores them without
// answer. Errors of outside calls (files, the channel) are logged with a "files … failed: " prefix.
//
// Main thread only. The channel is shared with the engine; the clock must outlive the service.
class FileTransferService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTransferService)

public:
    using Cipher = std::function<Bytes(ByteView)>;  // throws on failure
    using EventSink = std::function<void(std::string)>;

    static constexpr std::uint64_t maxFileSize = 4'294'967'296;
    // File data per chunk: the encrypted chunk frame must fit the channel's largest message.
    static constexpr std::uint64_t chunkDataSize =
        DataChannel::maxMessageSize - file_frames::chunkHeaderSize - SessionCipher::minFrameSize;
    static constexpr std::chrono::seconds listingWait{15};
    static constexpr std::chrono::seconds readyWait{20};

    // `decrypt` and `encrypt` are the session cipher's; `events` receives "transfer_done" when a
    // received file is complete.
    FileTransferService(bool servingAllowed, std::shared_ptr<DataChannel> channel, Cipher decrypt, Cipher encrypt,
                        EventSink events, Clock& clock, FileTransferOptions options = {}, QObject* parent = nullptr);
    ~FileTransferService() override;

    // The other side's listing of `path` ("" for its roots). Throws FileTransferError("timeout") after
    // 15 s without answer (also when the other side does not serve).
    QCoro::Task<std::vector<RemoteFileEntry>> listRemote(std::string path);
    // Starts receiving the other side's `remotePath` into the Downloads folder; resumes a shorter file
    // of the same name. Completes once asked for (the transfer runs on). Throws FileTooLargeError
    // above maxFileSize, FileTransferError for a name that is not a plain file name or a file that
    // cannot be written.
    QCoro::Task<FileTransfer> download(std::string remotePath, std::uint64_t size);
    // Sends `localPath` into the other side's `remoteFolder`. Completes when the other side is ready
    // (the transfer runs on). Throws FileTooLargeError, FileTransferError: the refusal's reason
    // ("not_found", "too_large", …), "cancelled", "timeout" after 20 s, or a local file problem.
    QCoro::Task<FileTransfer> upload(std::string localPath, std::string remoteFolder);
    // Stops a pending or running transfer here and tells the other side; a finished one stays as it
    // is. Throws FileTransferError for an unknown ID.
    void cancel(const std::string& id);
    // Closes every file; waiting calls fail with "disposed"; no signal follows. Idempotent.
    void dispose();

    const std::vector<FileTransfer>& transfers() const { return transfers_; }
    bool servingAllowed() const { return servingAllowed_; }

signals:
    void changed();

private:
    // The answer to a "put": the offset to start from, or why not.
    struct ReadyOutcome {
        std::uint64_t offset = 0;
        std::optional<std::string> error;
        bool refused = false;  // a "cancel" with a reason, as opposed to a plain cancel
    };
    struct ListOutcome {
        std::vector<RemoteFileEntry> items;
        std::optional<std::string> error;
    };

    void onMessage(const QByteArray& data);
    void handle(const FileMessage& message);
    void handle(const FileListRequest& m);
    void handle(const FileListResult& m);
    void handle(const FileGetRequest& m);
    void handle(const FileMeta& m);
    void handle(const FilePutRequest& m);
    void handle(const FileReady& m);
    void handle(const FileProgress& m);
    void handle(const FileDone& m);
    void handle(const FileCancel& m);
    void receiveChunk(const file_frames::Chunk& chunk);
    // The chunk ID of a "get" or "put" this side serves; none when it does not serve, or (logged) when
    // the ID is not a UUID or is taken.
    std::optional<UuidBytes> servableRequest(const std::string& xfer);

    QCoro::Task<> answerListing(std::string path);
    // Sends the file of an `upload` transfer from its offset on, one chunk per turn of the event loop.
    QCoro::Task<> pump(std::string id);
    enum class PumpStep { sent, wait, stop };
    PumpStep sendNextChunk(const std::string& id);
    // Ends a transfer of this side: closes its file, sets `status`, tells the other side when asked.
    void finish(const std::string& id, TransferStatus status, std::optional<FileMessage> notice = std::nullopt);

    FileTransfer* find(const std::string& id);
    // The files this side's running receptions write to: a second transfer must not append to them.
    std::vector<QString> pathsBeingWritten();
    void record(FileTransfer transfer);
    bool send(const FileMessage& message);
    void sendChunk(const UuidBytes& id, std::uint64_t offset, const QByteArray& data);  // throws
    void notify();

    bool servingAllowed_;
    std::shared_ptr<DataChannel> channel_;
    Cipher decrypt_;
    Cipher encrypt_;
    EventSink events_;
    Clock& clock_;
    FileTransferOptions options_;
    bool disposed_ = false;

    std::vector<FileTransfer> transfers_;
    std::map<std::string, std::unique_ptr<QFile>> files_;  // open files by transfer ID
    struct Sending {
        UuidBytes uuid{};
        ProgressReports reports;
    };
    std::map<std::string, Sending> sending_;      // transfers this side is pumping, by ID
    std::map<UuidBytes, std::string> receiving_;  // transfers this side is writing: chunk ID → ID
    std::map<std::string, std::vector<Completion<ListOutcome>>> listings_;  // by path
    std::map<std::string, Completion<ReadyOutcome>> awaitingReady_;         // uploads by transfer ID
    std::vector<Completion<bool>> drainWaiters_;                            // pumps waiting for low water
};

}  // namespace pv
