#pragma once

#include "app/models/remote_file_entry.h"
#include "app/util/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pv {

// The JSON messages of the "files" channel, one struct per tag ("t"). "xfer" is the transfer ID as
// UUID text. Sizes and offsets are bytes; a negative number on the wire reads as 0.

// Asks for the listing of a folder ("" for the roots).
struct FileListRequest {
    static constexpr std::string_view tag = "ls";
    std::string path{};
    bool operator==(const FileListRequest&) const = default;
};

struct FileListResult {
    static constexpr std::string_view tag = "ls_result";
    std::string path{};
    std::vector<RemoteFileEntry> items{};
    bool operator==(const FileListResult&) const = default;
};

// Asks the other side to send a file, from `offset` on.
struct FileGetRequest {
    static constexpr std::string_view tag = "get";
    std::string xfer{};
    std::string path{};
    std::uint64_t offset = 0;
    bool operator==(const FileGetRequest&) const = default;
};

// The size of a file about to be sent for a "get".
struct FileMeta {
    static constexpr std::string_view tag = "meta";
    std::string xfer{};
    std::uint64_t size = 0;
    bool operator==(const FileMeta&) const = default;
};

// Announces an upload to `path` (the full target path).
struct FilePutRequest {
    static constexpr std::string_view tag = "put";
    std::string xfer{};
    std::string path{};
    std::uint64_t size = 0;
    bool operator==(const FilePutRequest&) const = default;
};

// The receiver of a "put" is ready; the sender starts at `offset`.
struct FileReady {
    static constexpr std::string_view tag = "ready";
    std::string xfer{};
    std::uint64_t offset = 0;
    bool operator==(const FileReady&) const = default;
};

// Where the receiver stands.
struct FileProgress {
    static constexpr std::string_view tag = "progress";
    std::string xfer{};
    std::uint64_t offset = 0;
    bool operator==(const FileProgress&) const = default;
};

// The sender has sent the last chunk.
struct FileDone {
    static constexpr std::string_view tag = "done";
    std::string xfer{};
    bool operator==(const FileDone&) const = default;
};

// Either side stops a transfer, or refuses a request ("not_found", "too_large", …).
struct FileCancel {
    static constexpr std::string_view tag = "cancel";
    std::string xfer{};
    std::optional<std::string> reason{};
    bool operator==(const FileCancel&) const = default;
};

using FileMessage = std::variant<FileListRequest, FileListResult, FileGetRequest, FileMeta, FilePutRequest, FileReady,
                                 FileProgress, FileDone, FileCancel>;

// "t" first, then the keys in the order above.
Json encodeFileMessage(const FileMessage& message);
// No value for an unknown or missing tag. Throws FormatError when `object` is not an object or a
// key has the wrong JSON type.
std::optional<FileMessage> decodeFileMessage(const Json& object);

}  // namespace pv
