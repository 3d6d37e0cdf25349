#pragma once

#include "app/util/bytes.h"
#include "app/util/json.h"
#include "app/util/uuid.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace pv {

// The plaintext frames of the "files" channel (each is then encrypted with the session cipher):
//   0 ‖ a JSON object as UTF-8 text                        — a message (see file_messages.h)
//   1 ‖ transfer ID (16 bytes) ‖ offset (u64, big-endian) ‖ data — one chunk of a file
namespace file_frames {

inline constexpr std::uint8_t jsonKind = 0;
inline constexpr std::uint8_t chunkKind = 1;
// The smallest chunk frame: kind, ID and offset with no data.
inline constexpr std::size_t chunkHeaderSize = 1 + 16 + 8;

// A chunk as read from a frame; `data` points into the decoded frame.
struct Chunk {
    UuidBytes id{};
    std::uint64_t offset = 0;
    ByteView data{};
};

// Nothing to act on: empty, unknown kind, or a chunk frame shorter than its header.
struct Ignored {};

using Frame = std::variant<Ignored, Json, Chunk>;

// Invalid UTF-8 in a text value is replaced, never thrown.
Bytes encodeJson(const Json& message);
Bytes encodeChunk(const UuidBytes& id, std::uint64_t offset, ByteView data);

// Throws FormatError when a JSON frame does not hold a JSON object. The Chunk refers to `plaintext`.
Frame decode(ByteView plaintext);

}  // namespace file_frames
}  // namespace pv
