/*
 * Converts between the FileMessage variant and its JSON objects. encodeFileMessage() visits the
 * variant with Encoder, which builds each object through tagged(). decodeFileMessage() reads "t"
 * and builds the matching struct with JsonReader, passing byte counts through bytesCount() and the
 * listing through readItems(). An unrecognised tag yields no value rather than an error.
 */
#include "app/protocol/file_messages.h"

#include "app/util/json_reader.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace pv {
namespace {

std::uint64_t bytesCount(const JsonReader& r, std::string_view key)
{
    // Negative values are clamped to 0 before the unsigned cast, so -5 reads as 0 instead of
    // wrapping to a huge count.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.integer(key)));
}

// "t" first, then the keys in the order given.
Json tagged(std::string_view tag, std::initializer_list<std::pair<const char*, Json>> keys)
{
    Json j = Json::object();
    j["t"] = std::string(tag);
    for (const auto& [key, value] : keys) j[key] = value;
    return j;
}

struct Encoder {
    Json operator()(const FileListRequest& m) const { return tagged(m.tag, {{"path", m.path}}); }
    Json operator()(const FileListResult& m) const
    {
        Json items = Json::array();
        for (const auto& item : m.items) items.push_back(item.toJson());
        return tagged(m.tag, {{"path", m.path}, {"items", std::move(items)}});
    }
    Json operator()(const FileGetRequest& m) const
    {
        return tagged(m.tag, {{"xfer", m.xfer}, {"path", m.path}, {"offset", m.offset}});
    }
    Json operator()(const FileMeta& m) const { return tagged(m.tag, {{"xfer", m.xfer}, {"size", m.size}}); }
    Json operator()(const FilePutRequest& m) const
    {
        return tagged(m.tag, {{"xfer", m.xfer}, {"path", m.path}, {"size", m.size}});
    }
    Json operator()(const FileReady& m) const { return tagged(m.tag, {{"xfer", m.xfer}, {"offset", m.offset}}); }
    Json operator()(const FileProgress& m) const { return tagged(m.tag, {{"xfer", m.xfer}, {"offset", m.offset}}); }
    Json operator()(const FileDone& m) const { return tagged(m.tag, {{"xfer", m.xfer}}); }
    Json operator()(const FileCancel& m) const
    {
        // "reason" is written only when set, so a cancel without one omits the key instead of
        // sending null.
        Json j = tagged(m.tag, {{"xfer", m.xfer}});
        if (m.reason) j["reason"] = *m.reason;
        return j;
    }
};

std::vector<RemoteFileEntry> readItems(const JsonReader& r)
{
    std::vector<RemoteFileEntry> items;
    const Json* array = r.array("items");
    // A missing "items" list gives an empty listing rather than an error.
    if (!array) return items;
    items.reserve(array->size());
    // Entries keep their wire order; each is read by RemoteFileEntry::fromJson.
    for (const Json& item : *array) items.push_back(RemoteFileEntry::fromJson(item));
    return items;
}

}  // namespace

Json encodeFileMessage(const FileMessage& message)
{
    return std::visit(Encoder{}, message);
}

std::optional<FileMessage> decodeFileMessage(const Json& object)
{
    const JsonReader r(object);
    // The tag is compared against each struct's tag in turn; each branch reads only its own
    // struct's keys, and any other keys in the object are ignored.
    const std::string t = r.string("t");
    if (t == FileListRequest::tag) return FileListRequest{.path = r.string("path")};
    if (t == FileListResult::tag) return FileListResult{.path = r.string("path"), .items = readItems(r)};
    if (t == FileGetRequest::tag)
        return FileGetRequest{.xfer = r.string("xfer"), .path = r.string("path"), .offset = bytesCount(r, "offset")};
    if (t == FileMeta::tag) return FileMeta{.xfer = r.string("xfer"), .size = bytesCount(r, "size")};
    if (t == FilePutRequest::tag)
        return FilePutRequest{.xfer = r.string("xfer"), .path = r.string("path"), .size = bytesCount(r, "size")};
    if (t == FileReady::tag) return FileReady{.xfer = r.string("xfer"), .offset = bytesCount(r, "offset")};
    if (t == FileProgress::tag) return FileProgress{.xfer = r.string("xfer"), .offset = bytesCount(r, "offset")};
    if (t == FileDone::tag) return FileDone{.xfer = r.string("xfer")};
    // The reason stays optional, so a cancel without one decodes as nullopt and encodes back
    // without the key.
    if (t == FileCancel::tag) return FileCancel{.xfer = r.string("xfer"), .reason = r.optionalString("reason")};
    return std::nullopt;
}

}  // namespace pv
