/*
 * Converts one remote folder entry to and from JSON.
 */
#include "app/models/remote_file_entry.h"

#include "app/util/json_reader.h"

namespace pv {

RemoteFileEntry RemoteFileEntry::fromJson(const Json& json)
{
    const JsonReader r(json);
    // "mtime" is fetched raw so that a non-string value gives no time instead of an error.
    const Json* mtime = r.value("mtime");
    return RemoteFileEntry{
        .name = r.string("name"),
        .dir = r.boolean("dir"),
        .size = r.integer("size"),
        .mtime = mtime && mtime->is_string() ? DateTime::tryParse(mtime->get<std::string>()) : std::nullopt,
    };
}

Json RemoteFileEntry::toJson() const
{
    Json j = Json::object();
    j["name"] = name;
    j["dir"] = dir;
    j["size"] = size;
    // The time is always written in UTC, whatever zone it was parsed with.
    j["mtime"] = mtime ? Json(mtime->toUtc().toIso8601()) : Json(nullptr);
    return j;
}

}  // namespace pv
