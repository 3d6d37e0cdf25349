// The files channel's frame reader and message reader on arbitrary plaintexts: never anything but
// FormatError, a chunk never reaches outside its frame, and what decodes re-encodes to the same.
#include "app/protocol/file_frames.h"
#include "app/protocol/file_messages.h"
#include "app/util/format_error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const pv::ByteView input(data, size);
    try {
        const pv::file_frames::Frame frame = pv::file_frames::decode(input);
        if (const auto* chunk = std::get_if<pv::file_frames::Chunk>(&frame)) {
            if (size < pv::file_frames::chunkHeaderSize ||
                chunk->data.size() != size - pv::file_frames::chunkHeaderSize ||
                pv::file_frames::encodeChunk(chunk->id, chunk->offset, chunk->data) != pv::Bytes(data, data + size))
                __builtin_trap();
        } else if (const auto* json = std::get_if<pv::Json>(&frame)) {
            if (const auto message = pv::decodeFileMessage(*json)) {
                const pv::Json again = pv::encodeFileMessage(*message);
                const pv::file_frames::Frame reread = pv::file_frames::decode(pv::file_frames::encodeJson(again));
                const auto back = pv::decodeFileMessage(std::get<pv::Json>(reread));
                if (!back || *back != *message) __builtin_trap();
            }
        }
    } catch (const pv::FormatError&) {
        if (size == 0 || data[0] != pv::file_frames::jsonKind) __builtin_trap();
    }
    return 0;
}
