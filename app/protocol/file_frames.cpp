/*
 * Turns file-channel messages and chunks into plaintext frames and back. decode() chooses by the
 * first byte and reads a chunk header in the same layout that encodeChunk() writes.
 */
#include "app/protocol/file_frames.h"

#include "app/util/json_reader.h"

#include <algorithm>

namespace pv::file_frames {

Bytes encodeJson(const Json& message)
{
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    Bytes out;
    out.reserve(1 + text.size());
    out.push_back(jsonKind);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes encodeChunk(const UuidBytes& id, std::uint64_t offset, ByteView data)
{
    Bytes out(chunkHeaderSize + data.size());
    out[0] = chunkKind;
    std::copy(id.begin(), id.end(), out.begin() + 1);
    // The offset is written most significant byte first into bytes 17 to 24: offset 0x0102 puts
    // 0x01 in out[23] and 0x02 in out[24], with zeros before them.
    for (int i = 0; i < 8; ++i) out[17 + i] = static_cast<std::uint8_t>(offset >> (56 - 8 * i));
    std::copy(data.begin(), data.end(), out.begin() + chunkHeaderSize);
    return out;
}

Frame decode(ByteView plaintext)
{
    if (plaintext.empty()) return Ignored{};
    if (plaintext[0] == jsonKind) return parseJsonObject(toText(plaintext.subspan(1)));
    // A chunk frame of exactly 25 bytes passes this check and yields a chunk with empty data.
    if (plaintext[0] != chunkKind || plaintext.size() < chunkHeaderSize) return Ignored{};
    Chunk chunk;
    std::copy_n(plaintext.begin() + 1, 16, chunk.id.begin());
    // Rebuilds the big-endian offset by shifting in one byte at a time, the reverse of the loop in
    // encodeChunk().
    for (int i = 0; i < 8; ++i) chunk.offset = chunk.offset << 8 | plaintext[17 + i];
    chunk.data = plaintext.subspan(chunkHeaderSize);
    return chunk;
}

}  // namespace pv::file_frames
