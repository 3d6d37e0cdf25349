/*
 * Runs file transfers and remote folder listings for one session over an encrypted data channel.
 * Incoming frames are decrypted in onMessage: chunk frames go to receiveChunk, which writes them
 * to an open file, and JSON messages go to the matching handle overload. The outgoing calls
 * listRemote, download and upload record a transfer or a waiter, send a request, and await a
 * Completion that a later handler resolves, or that withTimeout gives up on. An upload's data is
 * driven by the pump coroutine, which calls sendNextChunk until it stops, yielding between chunks
 * or waiting for the channel to drain. The maps files_, sending_ and receiving_ hold per-transfer
 * state; finish removes a transfer from all three, and dispose completes every waiter.
 */
#include "app/services/files/file_transfer_service.h"

#include "app/engine/debug_log.h"
#include "app/engine/with_timeout.h"
#include "app/services/files/file_transfer_error.h"
#include "app/services/files/local_files.h"
#include "app/util/uuid.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <coroutine>

namespace pv {
namespace {

// Lets the event loop run (incoming frames, the screens) before the coroutine goes on.
struct YieldToLoop {
    // Never ready, so it always suspends; the handle goes to detail::resumeLater, so the coroutine
    // goes on in a later turn instead of within this call.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::resumeLater(h); }
    void await_resume() const noexcept {}
};

// Wraps a Completion in a QCoro::Task, the form that withTimeout takes below.
template <typename T>
QCoro::Task<T> awaitCompletion(Completion<T> completion)
{
    co_return co_await completion;
}

std::string compactJson(const Json& json)
{
    // An indent of -1 gives a single line with no added spaces; ensure_ascii false keeps UTF-8 as
    // is, and the replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A listing answer must fit one channel message. A folder too big for that is cut (the order keeps
// the folders), which is better than no answer at all.
FileListResult fitToMessage(std::string path, std::vector<RemoteFileEntry> items)
{
    // The limit is the channel's largest message minus the cipher's framing and the one-byte frame
    // kind, so the encrypted answer fits in one send.
    constexpr std::size_t limit = DataChannel::maxMessageSize - SessionCipher::minFrameSize - 1;  // 1: frame kind
    FileListResult result{.path = std::move(path), .items = {}};
    // The count starts from the result with no items, so the envelope is counted once. For
    // example, if that encodes to 40 bytes and the items to 30 and 25, the total is 40 + 30 + (25
    // + 1) = 96. This assumes the items are embedded as their toJson output.
    std::size_t size = compactJson(encodeFileMessage(result)).size();
    for (auto& item : items) {
        const std::size_t more = compactJson(item.toJson()).size() + (result.items.empty() ? 0 : 1);  // 1: comma
        // Break, not skip: the kept items are always a prefix of the input, in its order.
        if (size + more > limit) break;
        size += more;
        result.items.push_back(std::move(item));
    }
    return result;
}

// Separator "\" when the folder has one (the other side is Windows), else "/"; never doubled.
std::string joinRemotePath(const std::string& folder, const std::string& name)
{
    // For example, "C:\\Users" + "a.txt" gives "C:\\Users\\a.txt", "/home/" + "a.txt" gives
    // "/home/a.txt", and an empty folder gives "/a.txt".
    const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    if (!folder.empty() && folder.back() == separator) return folder + name;
    return folder + separator + name;
}

ByteView bytesOf(const QByteArray& data)
{
    // A view over the array's bytes without copying, so it is valid only while `data` lives
    // unchanged.
    return ByteView(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
}

}  // namespace

FileTransferService::FileTransferService(bool servingAllowed, std::shared_ptr<DataChannel> channel, Cipher decrypt,
                                         Cipher encrypt, EventSink events, Clock& clock, FileTransferOptions options,
                                         QObject* parent)
    : QObject(parent),
      servingAllowed_(servingAllowed),
      channel_(std::move(channel)),
      decrypt_(std::move(decrypt)),
      encrypt_(std::move(encrypt)),
      events_(std::move(events)),
      clock_(clock),
      options_(options)
{
    connect(channel_.get(), &DataChannel::messageReceived, this,
            [this](const QByteArray& data, bool) { onMessage(data); });
    // With the default cap of 262144, the low-water event fires at 131072. std::exchange empties
    // the list before any waiter is completed, so a pump that registers again lands in a fresh
    // list.
    channel_->setBufferedAmountLowThreshold(options_.bufferedCap / 2);
    connect(channel_.get(), &DataChannel::bufferedAmountLow, this, [this] {
        for (const Completion<bool>& waiter : std::exchange(drainWaiters_, {})) waiter.complete(true);
    });
}

FileTransferService::~FileTransferService()
{
    // dispose returns at once when it already ran, so an earlier explicit call does no harm.
    dispose();
}

// ---- operations -------------------------------------------------------------------------------

QCoro::Task<std::vector<RemoteFileEntry>> FileTransferService::listRemote(std::string path)
{
    if (disposed_) throw FileTransferError("disposed");
    Completion<ListOutcome> answer;
    // The waiter is registered before sending, so handle(FileListResult) finds it. Calls for the
    // same path share one answer, and each of them gets a copy.
    listings_[path].push_back(answer);
    if (!send(FileListRequest{.path = path})) {
        // With the send failed, the await below returns at once and the call throws "send failed".
        answer.complete(ListOutcome{.items = {}, .error = "send failed"});
    }

    QPointer<FileTransferService> self(this);
    // The QPointer is taken before the suspension; an empty optional means the wait ran past
    // listingWait.
    std::optional<ListOutcome> outcome = co_await withTimeout(clock_, listingWait, awaitCompletion(answer));
    answer.complete(ListOutcome{.items = {}, .error = "timeout"});  // releases the waiting helper after a timeout
    // The check comes before any member is touched, since the service may have been destroyed
    // while this coroutine was suspended.
    if (!self) throw FileTransferError("disposed");
    if (auto it = listings_.find(path); it != listings_.end()) {
        // Only completed waiters, which include this call's, are dropped; other calls still
        // waiting on the path keep theirs.
        std::erase_if(it->second, [](const auto& c) { return c.isComplete(); });
        if (it->second.empty()) listings_.erase(it);
    }
    if (!outcome) throw FileTransferError("timeout");
    if (outcome->error) throw FileTransferError(*outcome->error);
    notify();
    co_return std::move(outcome->items);
}

QCoro::Task<FileTransfer> FileTransferService::download(std::string remotePath, std::uint64_t size)
{
    if (disposed_) throw FileTransferError("disposed");
    // maxFileSize is 4294967296 bytes, so a 4 GiB file passes and anything larger is refused
    // before any file is touched.
    if (size > maxFileSize) throw FileTooLargeError();
    // The remote path is the other side's text: only its last component names the local file, and
    // only a plain name, so nothing lands outside the Downloads folder.
    const std::string name = local_files::lastComponent(remotePath);
    if (!local_files::isPlainFileName(name)) throw FileTransferError("not a file name: \"" + name + "\"");
    const QString folder = local_files::downloadFolder();
    if (folder.isEmpty()) throw FileTransferError("no Downloads or Documents folder");
    // Passing pathsBeingWritten keeps a running reception's file from being chosen. A nonzero
    // resumeOffset means writing continues after an existing shorter file.
    const auto target = local_files::chooseWriteTarget(folder, QString::fromStdString(name), size, pathsBeingWritten());
    if (!target) throw FileTransferError("no free file name for " + name);
    QString error;
    auto file = local_files::openForWriting(*target, error);
    if (!file) throw FileTransferError("cannot write " + target->path.toStdString() + ": " + error.toStdString());

    // The same text serves as the chunk ID; the dereference of parseUuid relies on uuidV4 output
    // always parsing.
    const std::string id = uuidV4();
    record(FileTransfer{.id = id,
                        .name = QFileInfo(target->path).fileName().toStdString(),
                        .size = size,
                        .direction = TransferDirection::download,
                        .status = TransferStatus::running,
                        .remotePath = remotePath,
                        .localPath = target->path.toStdString(),
                        .offset = target->resumeOffset});
    // The file and the chunk route are registered before the request goes out, so FileMeta and the
    // first chunk find them.
    files_[id] = std::move(file);
    receiving_[*parseUuid(id)] = id;
    notify();
    // The sender clamps the offset to its file's size (see handle(FileGetRequest)).
    if (!send(FileGetRequest{.xfer = id, .path = remotePath, .offset = target->resumeOffset})) {
        // No notice is sent, since the channel just failed to send.
        finish(id, TransferStatus::failed);
        notify();
        throw FileTransferError("send failed");
    }
    FileTransfer started = *find(id);  // a copy: QCoro moves from an lvalue given to co_return
    co_return started;
}

QCoro::Task<FileTransfer> FileTransferService::upload(std::string localPath, std::string remoteFolder)
{
    if (disposed_) throw FileTransferError("disposed");
    const QFileInfo info(QString::fromStdString(localPath));
    if (!info.isFile()) throw FileTransferError("not a file: " + localPath);
    // The size is taken now; if the file shrinks later, sendNextChunk reads nothing at the shorter
    // end and finishes as done.
    const auto size = static_cast<std::uint64_t>(info.size());
    if (size > maxFileSize) throw FileTooLargeError();

    const std::string id = uuidV4();
    const std::string remotePath = joinRemotePath(remoteFolder, info.fileName().toStdString());
    record(FileTransfer{.id = id,
                        .name = info.fileName().toStdString(),
                        .size = size,
                        .direction = TransferDirection::upload,
                        .status = TransferStatus::pending,
                        .remotePath = remotePath,
                        .localPath = localPath,
                        .offset = 0});
    notify();
    Completion<ReadyOutcome> ready;
    // handle(FileReady), handle(FileCancel), cancel() and dispose() complete this by transfer ID.
    awaitingReady_.emplace(id, ready);
    if (!send(FilePutRequest{.xfer = id, .path = remotePath, .size = size})) {
        ready.complete(ReadyOutcome{.offset = 0, .error = "send failed", .refused = true});
    }

    QPointer<FileTransferService> self(this);
    std::optional<ReadyOutcome> outcome = co_await withTimeout(clock_, readyWait, awaitCompletion(ready));
    ready.complete(ReadyOutcome{});  // releases the waiting helper after a timeout
    if (!self) throw FileTransferError("disposed");
    // Erased after the wait whatever its outcome, so a late "ready" is ignored by
    // handle(FileReady).
    awaitingReady_.erase(id);
    if (!outcome) {
        // The other side may still prepare the file: tell it to close it.
        finish(id, TransferStatus::failed, FileCancel{.xfer = id, .reason = std::nullopt});
        notify();
        throw FileTransferError("timeout");
    }
    if (outcome->error) {
        FileTransfer* t = find(id);
        // Only a still-pending transfer is changed: cancel() has already finished it as cancelled.
        // A refusal (a peer cancel with a reason, or a failed send) becomes failed; a plain cancel
        // becomes cancelled.
        if (t && t->status == TransferStatus::pending) {
            t->status = outcome->refused ? TransferStatus::failed : TransferStatus::cancelled;
            notify();
        }
        throw FileTransferError(*outcome->error);
    }

    // The file is opened only after the peer is ready. On failure the peer hears "read_failed", so
    // it closes the file it prepared.
    auto file = std::make_unique<QFile>(info.filePath());
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        debugLog("files open failed: " + localPath + ": " + file->errorString().toStdString());
        finish(id, TransferStatus::failed, FileCancel{.xfer = id, .reason = "read_failed"});
        notify();
        throw FileTransferError("cannot read " + localPath);
    }
    // transfers_ only grows, so find succeeds here. The pointer is used before any further record
    // or suspension, either of which could move the vector.
    FileTransfer* t = find(id);
    // A peer offset past the end is clamped. For example, with size 1000 and offset 1200, the
    // offset becomes 1000; the pump then reads nothing and sends "done" at once.
    t->offset = std::min(outcome->offset, size);
    t->status = TransferStatus::running;
    files_[id] = std::move(file);
    sending_[id] = Sending{.uuid = *parseUuid(id), .reports = {}};
    notify();
    FileTransfer started = *t;  // a copy: QCoro moves from an lvalue given to co_return
    // The copy above comes first because a QCoro task starts right away: the pump's first step
    // sends a chunk and advances the offset before this line returns.
    pump(id);                   // runs on by itself
    co_return started;
}

void FileTransferService::cancel(const std::string& id)
{
    FileTransfer* t = find(id);
    if (!t) throw FileTransferError("unknown transfer " + id);
    // An unknown ID throws even after dispose; a known but finished transfer returns quietly.
    if (disposed_ || !t->isActive()) return;
    if (auto it = awaitingReady_.find(id); it != awaitingReady_.end())
        it->second.complete(ReadyOutcome{.offset = 0, .error = "cancelled", .refused = false});
    // A cancel without a reason counts on the peer as a plain cancel, not a refusal.
    finish(id, TransferStatus::cancelled, FileCancel{.xfer = id, .reason = std::nullopt});
    notify();
}

void FileTransferService::dispose()
{
    if (disposed_) return;
    // Set first, so handlers and notify() do nothing from here on.
    disposed_ = true;
    disconnect(channel_.get(), nullptr, this, nullptr);
    // Destroying each QFile closes it. The records in transfers_ stay, with their statuses
    // unchanged.
    files_.clear();
    sending_.clear();
    receiving_.clear();
    for (auto& [path, waiters] : listings_)
        for (auto& w : waiters) w.complete(ListOutcome{.items = {}, .error = "disposed"});
    listings_.clear();
    for (auto& [id, ready] : awaitingReady_) ready.complete(ReadyOutcome{.offset = 0, .error = "disposed"});
    awaitingReady_.clear();
    // Completed with false; each pump then finds disposed_ set and returns.
    for (const Completion<bool>& waiter : std::exchange(drainWaiters_, {})) waiter.complete(false);
}

// ---- incoming frames --------------------------------------------------------------------------

void FileTransferService::onMessage(const QByteArray& data)
{
    if (disposed_) return;
    Bytes plaintext;
    file_frames::Frame frame;
    std::optional<FileMessage> message;
    try {
        // A throw from decrypting, decoding the frame or decoding the message drops the whole
        // frame after logging.
        plaintext = decrypt_(bytesOf(data));
        frame = file_frames::decode(plaintext);
        if (const Json* json = std::get_if<Json>(&frame)) message = decodeFileMessage(*json);
    } catch (const std::exception& e) {
        debugLog(std::string("files frame rejected: ") + e.what());
        return;
    }
    if (const auto* chunk = std::get_if<file_frames::Chunk>(&frame)) {
        receiveChunk(*chunk);
    } else if (message) {
        std::visit([this](const auto& m) { handle(m); }, *message);
        // Sent after every handled message, even one that changed nothing; chunks notify for
        // themselves.
        notify();
    }
}

void FileTransferService::handle(const FileListRequest& m)
{
    // The task is started and not awaited; it answers later, once the local listing completes.
    if (servingAllowed_) answerListing(m.path);
}

QCoro::Task<> FileTransferService::answerListing(std::string path)
{
    QPointer<FileTransferService> self(this);
    std::vector<RemoteFileEntry> items = co_await local_files::list(path);
    // The listing was awaited, so the service may be gone or disposed by now.
    if (!self || disposed_) co_return;
    const std::size_t total = items.size();
    FileListResult answer = fitToMessage(std::move(path), std::move(items));
    if (answer.items.size() < total)
        debugLog("files listing of " + answer.path + " cut to " + std::to_string(answer.items.size()) + " of " +
                 std::to_string(total) + " entries");
    // A failed send is only logged, inside send().
    send(answer);
}

void FileTransferService::handle(const FileListResult& m)
{
    const auto it = listings_.find(m.path);
    // Matched by exact path text. An answer that no one awaits, for example one arriving after a
    // timeout's clean-up, is dropped.
    if (it == listings_.end()) return;
    const auto waiters = std::move(it->second);
    // The waiters are taken out and the entry erased before any completes, so listRemote's own
    // clean-up finds nothing left for this path.
    listings_.erase(it);
    for (const auto& w : waiters) w.complete(ListOutcome{.items = m.items, .error = std::nullopt});
}

std::optional<UuidBytes> FileTransferService::servableRequest(const std::string& xfer)
{
    if (!servingAllowed_) return std::nullopt;  // ignored without answer
    const auto uuid = parseUuid(xfer);
    // Any ID already in transfers_, in either direction and any status, is refused, so a peer's
    // request never shares an ID with a recorded transfer.
    if (!uuid || find(xfer)) {
        debugLog("files request rejected: transfer ID \"" + xfer + "\" is not a new UUID");
        return std::nullopt;
    }
    return uuid;
}

void FileTransferService::handle(const FileGetRequest& m)
{
    const auto uuid = servableRequest(m.xfer);
    if (!uuid) return;
    const QFileInfo info(QString::fromStdString(m.path));
    if (!info.isFile()) {
        send(FileCancel{.xfer = m.xfer, .reason = "not_found"});
        return;
    }
    // Each refusal carries a reason ("not_found", "too_large", "read_failed") that the requester's
    // handle(FileCancel) receives.
    const auto size = static_cast<std::uint64_t>(info.size());
    if (size > maxFileSize) {
        send(FileCancel{.xfer = m.xfer, .reason = "too_large"});
        return;
    }
    auto file = std::make_unique<QFile>(info.filePath());
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        debugLog("files open failed: " + m.path + ": " + file->errorString().toStdString());
        send(FileCancel{.xfer = m.xfer, .reason = "read_failed"});
        return;
    }
    record(FileTransfer{.id = m.xfer,
                        .name = info.fileName().toStdString(),
                        .size = size,
                        .direction = TransferDirection::upload,
                        .status = TransferStatus::running,
                        .remotePath = "",
                        .localPath = m.path,
                        .offset = std::min(m.offset, size)});
    files_[m.xfer] = std::move(file);
    sending_[m.xfer] = Sending{.uuid = *uuid, .reports = {}};
    // "meta" goes out before the pump's first chunk, so the receiver updates its size before
    // receiveChunk bounds writes by it.
    send(FileMeta{.xfer = m.xfer, .size = size});
    pump(m.xfer);  // runs on by itself
}

void FileTransferService::handle(const FileMeta& m)
{
    // The sender knows the file's size now; the size a listing gave may be out of date.
    FileTransfer* t = find(m.xfer);
    // Only an active download takes the new size.
    if (t && t->direction == TransferDirection::download && t->isActive()) t->size = m.size;
}

void FileTransferService::handle(const FilePutRequest& m)
{
    const auto uuid = servableRequest(m.xfer);
    if (!uuid) return;
    // Checked before the file system is touched.
    if (m.size > maxFileSize) {
        send(FileCancel{.xfer = m.xfer, .reason = "too_large"});
        return;
    }
    const QFileInfo requested(QString::fromStdString(m.path));
    std::optional<local_files::WriteTarget> target;
    // A relative path would land wherever this process happens to run.
    if (requested.isAbsolute() && local_files::isPlainFileName(requested.fileName().toStdString()))
        target = local_files::chooseWriteTarget(requested.path(), requested.fileName(), m.size, pathsBeingWritten());
    // This default text is logged when no target was chosen, because openForWriting is then never
    // called.
    QString error = "not a usable file path";
    auto file = target ? local_files::openForWriting(*target, error) : nullptr;
    if (!file) {
        debugLog("files open failed: " + m.path + ": " + error.toStdString());
        send(FileCancel{.xfer = m.xfer, .reason = "write_failed"});
        return;
    }
    record(FileTransfer{.id = m.xfer,
                        .name = QFileInfo(target->path).fileName().toStdString(),
                        .size = m.size,
                        .direction = TransferDirection::download,
                        .status = TransferStatus::running,
                        .remotePath = "",
                        .localPath = target->path.toStdString(),
                        .offset = target->resumeOffset});
    files_[m.xfer] = std::move(file);
    receiving_[*uuid] = m.xfer;
    // The sender starts its pump from this offset, clamped to its size.
    send(FileReady{.xfer = m.xfer, .offset = target->resumeOffset});
}

void FileTransferService::handle(const FileReady& m)
{
    // Only a pending upload is waiting; a late or unknown "ready" is ignored.
    if (auto it = awaitingReady_.find(m.xfer); it != awaitingReady_.end())
        it->second.complete(ReadyOutcome{.offset = m.offset, .error = std::nullopt});
}

void FileTransferService::handle(const FileProgress& m)
{
    FileTransfer* t = find(m.xfer);
    const auto sending = sending_.find(m.xfer);
    // Only running uploads this side pumps are adjusted.
    if (!t || sending == sending_.end() || t->status != TransferStatus::running) return;
    // The pump reads from the transfer's offset, so every chunk's offset stays its file position.
    if (const auto rewind = sending->second.reports.rewindFor(m.offset)) t->offset = std::min(*rewind, t->size);
}

void FileTransferService::handle(const FileDone& m)
{
    FileTransfer* t = find(m.xfer);
    // Only a running download can complete this way.
    if (!t || t->direction != TransferDirection::download || t->status != TransferStatus::running) return;
    // For example, with size 1000 and 900 bytes written, the transfer fails and no event is sent.
    if (t->offset < t->size) {  // never report a partial file as complete
        debugLog("files transfer incomplete: " + t->localPath + ": " + std::to_string(t->offset) + " of " +
                 std::to_string(t->size) + " bytes");
        finish(m.xfer, TransferStatus::failed);
        return;
    }
    finish(m.xfer, TransferStatus::done);
    // Runs for any completed reception, including a file the peer put here.
    if (events_) events_("transfer_done");
}

void FileTransferService::handle(const FileCancel& m)
{
    if (auto it = awaitingReady_.find(m.xfer); it != awaitingReady_.end())
        it->second.complete(
            ReadyOutcome{.offset = 0, .error = m.reason.value_or("cancelled"), .refused = m.reason.has_value()});
    FileTransfer* t = find(m.xfer);
    // finish is called without a notice, so nothing is echoed back to the peer.
    if (t && t->status == TransferStatus::running) finish(m.xfer, TransferStatus::cancelled);
}

// Chunks are written as they arrive, each write finished before the next frame is looked at.
void FileTransferService::receiveChunk(const file_frames::Chunk& chunk)
{
    const auto receiving = receiving_.find(chunk.id);
    // A chunk for an unknown, finished or disposed transfer is dropped silently.
    if (receiving == receiving_.end()) return;
    const std::string id = receiving->second;
    FileTransfer* t = find(id);
    const auto file = files_.find(id);
    if (!t || file == files_.end() || t->status != TransferStatus::running) return;
    // Out of order: the current offset is reported so the sender rewinds. For example, a transfer
    // expecting 65536 that gets a chunk at 131072 answers 65536 and discards the chunk.
    if (chunk.offset != t->offset) {
        send(FileProgress{.xfer = id, .offset = t->offset});
        return;
    }
    if (chunk.data.empty()) return;
    // The declared size bounds what lands on disk: a peer cannot make the file grow past it.
    if (chunk.data.size() > t->size - t->offset) {
        debugLog("files chunk rejected: " + t->localPath + ": " + std::to_string(chunk.data.size()) + " bytes at " +
                 std::to_string(t->offset) + " go past the declared " + std::to_string(t->size));
        finish(id, TransferStatus::failed, FileCancel{.xfer = id, .reason = "too_large"});
        notify();
        return;
    }
    const auto size = static_cast<qint64>(chunk.data.size());
    // A short write counts as a failure.
    if (file->second->write(reinterpret_cast<const char*>(chunk.data.data()), size) != size) {
        debugLog("files write failed: " + t->localPath + ": " + file->second->errorString().toStdString());
        finish(id, TransferStatus::failed, FileCancel{.xfer = id, .reason = "write_failed"});
        notify();
        return;
    }
    const std::uint64_t before = t->offset;
    t->offset += chunk.data.size();
    // Progress is reported only when reportsAfter picks the step from `before` to the new offset.
    if (ProgressReports::reportsAfter(before, t->offset)) send(FileProgress{.xfer = id, .offset = t->offset});
    notify();
}

// ---- sending a file ---------------------------------------------------------------------------

QCoro::Task<> FileTransferService::pump(std::string id)
{
    // No local lives across a co_await: the transfer, its file and the service may change meanwhile,
    // so each step looks them up again.
    QPointer<FileTransferService> self(this);
    for (;;) {
        const PumpStep step = sendNextChunk(id);
        if (step == PumpStep::stop) co_return;
        if (step == PumpStep::sent) {
            // After each chunk, incoming frames such as progress or cancel get handled before the
            // next chunk.
            co_await YieldToLoop{};
        } else {
            // Until the channel has drained to its low water, or the poll interval at the latest.
            const Completion<bool> drained;
            // bufferedAmountLow completes this with true; otherwise the wait ends after
            // pollInterval (20 ms by default).
            drainWaiters_.push_back(drained);
            auto wait = withTimeout(clock_, options_.pollInterval, awaitCompletion(drained));
            co_await std::move(wait);
            // Checked before drainWaiters_ is touched.
            if (!self) co_return;
            // After the poll interval: release the wait and forget it.
            drained.complete(false);
            std::erase_if(drainWaiters_, [](const Completion<bool>& w) { return w.isComplete(); });
        }
        // Checked after both kinds of step.
        if (!self || disposed_) co_return;
    }
}

FileTransferService::PumpStep FileTransferService::sendNextChunk(const std::string& id)
{
    FileTransfer* t = find(id);
    const auto file = files_.find(id);
    const auto sending = sending_.find(id);
    if (!t || t->status != TransferStatus::running || file == files_.end() || sending == sending_.end())
        return PumpStep::stop;  // cancelled or failed meanwhile
    // The wait applies only while data remains; once the offset reaches the size, "done" is sent
    // even when the buffer is over the cap.
    if (channel_->bufferedAmount() > options_.bufferedCap && t->offset < t->size) return PumpStep::wait;

    QFile& f = *file->second;
    QByteArray data;
    // A seek is needed only after a rewind moved the offset; sequential reads skip it. Each read
    // takes at most chunkDataSize or the bytes remaining.
    if (t->offset < t->size && (f.pos() == static_cast<qint64>(t->offset) || f.seek(static_cast<qint64>(t->offset))))
        data = f.read(static_cast<qint64>(std::min(chunkDataSize, t->size - t->offset)));
    if (f.error() != QFileDevice::NoError) {
        debugLog("files read failed: " + t->localPath + ": " + f.errorString().toStdString());
        finish(id, TransferStatus::failed, FileCancel{.xfer = id, .reason = "read_failed"});
        notify();
        return PumpStep::stop;
    }
    // The receiver checks its offset against the size, so a file that became shorter ends there as
    // failed.
    if (data.isEmpty()) {  // all sent, or the file became shorter
        finish(id, TransferStatus::done, FileDone{.xfer = id});
        notify();
        return PumpStep::stop;
    }
    try {
        // The offset moves only after a successful send, so a throw skips no data.
        sendChunk(sending->second.uuid, t->offset, data);
    } catch (const std::exception& e) {
        debugLog(std::string("files send failed: ") + e.what());
        finish(id, TransferStatus::failed);
        notify();
        return PumpStep::stop;
    }
    const std::uint64_t begin = t->offset;
    t->offset += static_cast<std::uint64_t>(data.size());
    // Records the sent range that rewindFor later checks progress reports against.
    sending->second.reports.chunkSent(begin, t->offset);
    notify();
    return PumpStep::sent;
}

void FileTransferService::sendChunk(const UuidBytes& id, std::uint64_t offset, const QByteArray& data)
{
    // chunkDataSize is sized so that this encrypted frame fits the channel's largest message.
    const Bytes frame = encrypt_(file_frames::encodeChunk(id, offset, bytesOf(data)));
    channel_->send(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
}

// ---- state ------------------------------------------------------------------------------------

void FileTransferService::finish(const std::string& id, TransferStatus status, std::optional<FileMessage> notice)
{
    // The maps are cleared even for an ID with no record. Erasing from files_ destroys the QFile,
    // which closes it.
    if (FileTransfer* t = find(id)) t->status = status;
    files_.erase(id);
    sending_.erase(id);
    if (const auto uuid = parseUuid(id)) receiving_.erase(*uuid);
    // The notice goes out after the state is gone; a failed send is only logged.
    if (notice) send(*notice);
}

std::vector<QString> FileTransferService::pathsBeingWritten()
{
    std::vector<QString> out;
    // receiving_ holds only running receptions, since finish and dispose remove entries.
    for (const auto& [uuid, id] : receiving_)
        if (const FileTransfer* t = find(id)) out.push_back(QString::fromStdString(t->localPath));
    return out;
}

FileTransfer* FileTransferService::find(const std::string& id)
{
    // A linear search over every transfer ever recorded. The pointer stays valid only until the
    // next record, whose push_back may reallocate.
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) { return t.id == id; });
    return it == transfers_.end() ? nullptr : &*it;
}

void FileTransferService::record(FileTransfer transfer)
{
    transfers_.push_back(std::move(transfer));
}

bool FileTransferService::send(const FileMessage& message)
{
    try {
        // The message is JSON-encoded, framed, encrypted and sent; any exception on the way gives
        // false after logging.
        const Bytes frame = encrypt_(file_frames::encodeJson(encodeFileMessage(message)));
        channel_->send(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
        return true;
    } catch (const std::exception& e) {
        debugLog(std::string("files send failed: ") + e.what());
        return false;
    }
}

void FileTransferService::notify()
{
    // No signal is emitted after dispose.
    if (!disposed_) emit changed();
}

}  // namespace pv
