#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pv {

// Seen from this side: `upload` sends the file, `download` receives it. Both sides of a session
// record a transfer, each from its own point of view.
enum class TransferDirection { upload, download };

// pending → running → done, or cancelled (either side cancelled) or failed (an error on this side).
enum class TransferStatus { pending, running, done, failed, cancelled };

// The status as a word, for logs.
std::string_view transferStatusName(TransferStatus s);

// One file transfer of a session.
struct FileTransfer {
    std::string id{};        // random UUID text ("xfer" on the wire)
    std::string name{};      // the file name shown
    std::uint64_t size = 0;  // bytes
    TransferDirection direction = TransferDirection::download;
    TransferStatus status = TransferStatus::pending;
    std::string remotePath{};  // the path on the other side; "" when this side serves the transfer
    std::string localPath{};   // the path on this side
    std::uint64_t offset = 0;  // bytes done

    // pending or running.
    bool isActive() const { return status == TransferStatus::pending || status == TransferStatus::running; }

    bool operator==(const FileTransfer&) const = default;
};

}  // namespace pv
