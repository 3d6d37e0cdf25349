/*
 * Keeps an unrecognized frame whole. toJson returns its keys without "t", so encode rebuilds a
 * frame with the same tag and keys.
 */
#include "app/protocol/unknown_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json UnknownMessage::toJson() const
{
    Json j = object;
    j.erase("t");
    return j;
}

UnknownMessage UnknownMessage::fromJson(const Json& json)
{
    UnknownMessage m;
    m.tag = JsonReader(json).string("t");
    m.object = json;
    return m;
}

}  // namespace pv
