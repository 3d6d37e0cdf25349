// The "files" channel: frame layout, the JSON messages on the wire, and listing entries.
#include "app/protocol/file_frames.h"
#include "app/protocol/file_messages.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

// The id bytes follow the text order of the UUID, 0x00 through 0xff, which is what the expected
// frame below relies on.
const UuidBytes kId = *parseUuid("00112233-4455-6677-8899-aabbccddeeff");

TEST(FileFrames, ChunkLayoutIsKindIdBigEndianOffsetData)
{
    const Bytes data = {0xde, 0xad};
    const Bytes frame = file_frames::encodeChunk(kId, 0x0102030405060708ull, data);
    // The layout is a kind byte of 1, the 16 id bytes, the 8-byte offset with the most significant
    // byte first, and then the data. That makes a 25-byte header before the data.
    const Bytes expected = {1,    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                            0xdd, 0xee, 0xff, 1,    2,    3,    4,    5,    6,    7,    8,    0xde, 0xad};
    EXPECT_EQ(frame, expected);

    const auto decoded = file_frames::decode(frame);
    const auto* chunk = std::get_if<file_frames::Chunk>(&decoded);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->id, kId);
    EXPECT_EQ(chunk->offset, 0x0102030405060708ull);
    // The data is copied into Bytes before comparing, so the check works whatever type the chunk
    // uses to hold it.
    EXPECT_EQ(Bytes(chunk->data.begin(), chunk->data.end()), data);

    // The largest offset survives: all eight bytes are used.
    const auto top = file_frames::decode(file_frames::encodeChunk(kId, ~0ull, {}));
    EXPECT_EQ(std::get<file_frames::Chunk>(top).offset, ~0ull);
}

TEST(FileFrames, ShortUnknownAndEmptyFramesAreIgnoredAndA25ByteChunkHasNoData)
{
    const Bytes header = file_frames::encodeChunk(kId, 42, {});
    // With no data, the frame is exactly the 25-byte header.
    ASSERT_EQ(header.size(), 25u);
    const auto empty = file_frames::decode(header);
    ASSERT_TRUE(std::holds_alternative<file_frames::Chunk>(empty));
    EXPECT_EQ(std::get<file_frames::Chunk>(empty).offset, 42u);
    // A frame of exactly header length decodes as a chunk with empty data, not as a short frame.
    EXPECT_TRUE(std::get<file_frames::Chunk>(empty).data.empty());

    // One byte short of the header is too short to be a chunk.
    const Bytes shortChunk(header.begin(), header.end() - 1);
    // Empty input, a cut-off chunk, a bare chunk kind byte, kind 2 and kind 0xff all decode as
    // Ignored, with no exception.
    for (const Bytes& ignored : {Bytes{}, shortChunk, Bytes{1}, Bytes{2, '{', '}'}, Bytes{0xff}})
        EXPECT_TRUE(std::holds_alternative<file_frames::Ignored>(file_frames::decode(ignored)));
}

TEST(FileFrames, JsonFramesHoldAnObject)
{
    Json message = Json::object();
    message["t"] = "done";
    message["xfer"] = "x\xff";  // invalid UTF-8 is replaced, not thrown
    const Bytes frame = file_frames::encodeJson(message);
    // JSON frames use kind byte 0, followed by the serialized object.
    EXPECT_EQ(frame[0], 0);
    // The lone 0xff byte comes back as the UTF-8 replacement character, the bytes EF BF BD.
    EXPECT_EQ(toText(ByteView(frame).subspan(1)), "{\"t\":\"done\",\"xfer\":\"x\xef\xbf\xbd\"}");
    EXPECT_EQ(std::get<Json>(file_frames::decode(frame))["t"], "done");

    // Unlike unknown kinds, a kind-0 frame whose payload is empty, not an object, cut off or
    // invalid UTF-8 throws a FormatError.
    for (const char* bad : {"", "[1]", "{\"t\":", "\xff"}) {
        Bytes b{0};
        b.insert(b.end(), bad, bad + std::strlen(bad));
        EXPECT_THROW(file_frames::decode(b), FormatError) << bad;
    }
}

TEST(FileMessages, EncodeWithTheTagFirstAndDecodeBack)
{
    const std::vector<std::pair<FileMessage, std::string>> cases = {
        {FileListRequest{.path = ""}, R"({"t":"ls","path":""})"},
        {FileListResult{.path = "/home", .items = {{.name = "a", .dir = true, .size = 0, .mtime = {}}}},
         R"({"t":"ls_result","path":"/home","items":[{"name":"a","dir":true,"size":0,"mtime":null}]})"},
        {FileGetRequest{.xfer = "x", .path = "C:\\f", .offset = 5},
         R"({"t":"get","xfer":"x","path":"C:\\f","offset":5})"},
        {FileMeta{.xfer = "x", .size = 4294967296}, R"({"t":"meta","xfer":"x","size":4294967296})"},
        {FilePutRequest{.xfer = "x", .path = "/p", .size = 1}, R"({"t":"put","xfer":"x","path":"/p","size":1})"},
        {FileReady{.xfer = "x", .offset = 0}, R"({"t":"ready","xfer":"x","offset":0})"},
        {FileProgress{.xfer = "x", .offset = 1048576}, R"({"t":"progress","xfer":"x","offset":1048576})"},
        {FileDone{.xfer = "x"}, R"({"t":"done","xfer":"x"})"},
        {FileCancel{.xfer = "x", .reason = std::nullopt}, R"({"t":"cancel","xfer":"x"})"},
        {FileCancel{.xfer = "x", .reason = "not_found"}, R"({"t":"cancel","xfer":"x","reason":"not_found"})"},
    };
    for (const auto& [message, wire] : cases) {
        EXPECT_EQ(encodeFileMessage(message).dump(), wire);
        EXPECT_EQ(decodeFileMessage(parseJsonObject(wire)), message) << wire;
    }
}

TEST(FileMessages, DefaultsUnknownTagsAndWrongTypes)
{
    // A missing offset defaults to 0.
    EXPECT_EQ(decodeFileMessage(parseJsonObject(R"({"t":"get","xfer":"x","path":"/f"})")),
              FileMessage(FileGetRequest{.xfer = "x", .path = "/f", .offset = 0}));
    // A negative offset is clamped to 0 rather than rejected.
    EXPECT_EQ(decodeFileMessage(parseJsonObject(R"({"t":"ready","xfer":"x","offset":-3})")),
              FileMessage(FileReady{.xfer = "x", .offset = 0}));
    EXPECT_EQ(decodeFileMessage(parseJsonObject(R"({"t":"ls_result","path":"/"})")),
              FileMessage(FileListResult{.path = "/", .items = {}}));

    // An unknown or missing tag decodes to an empty result, while the wrong types below throw.
    EXPECT_FALSE(decodeFileMessage(parseJsonObject(R"({"t":"rename","xfer":"x"})")));
    EXPECT_FALSE(decodeFileMessage(parseJsonObject(R"({"xfer":"x"})")));

    for (const char* bad : {R"({"t":"get","xfer":7})", R"({"t":"put","xfer":"x","size":"1"})",
                            R"({"t":"ls_result","path":"/","items":{}})", R"({"t":"ls_result","items":[3]})",
                            R"({"t":"cancel","xfer":"x","reason":1})", R"({"t":5})"})
        EXPECT_THROW(decodeFileMessage(parseJsonObject(bad)), FormatError) << bad;
}

TEST(RemoteFileEntry, ReadsDefaultsAndTakesTheTimeLeniently)
{
    // An empty object reads as a default entry.
    EXPECT_EQ(RemoteFileEntry::fromJson(parseJsonObject("{}")), RemoteFileEntry{});

    const auto e = RemoteFileEntry::fromJson(
        parseJsonObject(R"({"name":"b.txt","dir":false,"size":12,"mtime":"2026-03-01T10:20:30+01:00"})"));
    EXPECT_EQ(e.name, "b.txt");
    EXPECT_EQ(e.size, 12);
    ASSERT_TRUE(e.mtime);
    // Times are written back in UTC with milliseconds: 10:20:30 at +01:00 becomes 09:20:30.000Z.
    EXPECT_EQ(e.toJson().dump(), R"({"name":"b.txt","dir":false,"size":12,"mtime":"2026-03-01T09:20:30.000Z"})");

    // An unreadable, numeric or null mtime leaves the time empty. This entry's time is lenient
    // about JSON type too, unlike the session record's started_at.
    for (const char* lenient : {R"({"mtime":"yesterday"})", R"({"mtime":17})", R"({"mtime":null})"})
        EXPECT_FALSE(RemoteFileEntry::fromJson(parseJsonObject(lenient)).mtime) << lenient;
    // Other fields are still strict: a string "dir" throws.
    EXPECT_THROW(RemoteFileEntry::fromJson(parseJsonObject(R"({"dir":"yes"})")), FormatError);
}

}  // namespace
}  // namespace pv
