/*
 * Converts one display description to and from JSON.
 */
#include "app/models/screen_info.h"

#include "app/util/json_reader.h"

namespace pv {

ScreenInfo ScreenInfo::fromJson(const Json& json)
{
    const JsonReader r(json);
    return ScreenInfo{
        .index = r.integer("index"),
        .name = r.string("name"),
        .width = r.integer("width"),
        .height = r.integer("height"),
        .primary = r.boolean("primary"),
        .sourceId = std::nullopt,
    };
}

Json ScreenInfo::toJson() const
{
    Json j = Json::object();
    j["index"] = index;
    j["name"] = name;
    j["width"] = width;
    j["height"] = height;
    j["primary"] = primary;
    return j;
}

}  // namespace pv
