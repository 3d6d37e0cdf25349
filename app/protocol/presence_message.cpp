/*
 * Converts a presence list to and from JSON by mapping each item through PresenceItem, keeping the
 * order.
 */
#include "app/protocol/presence_message.h"

#include "app/util/json_reader.h"

namespace pv {

Json PresenceMessage::toJson() const
{
    Json list = Json::array();
    for (const PresenceItem& item : items) list.push_back(item.toJson());
    Json j = Json::object();
    j["items"] = std::move(list);
    return j;
}

PresenceMessage PresenceMessage::fromJson(const Json& json)
{
    PresenceMessage m;
    // A missing "items" leaves the list empty. A failure in any element propagates, so no partial
    // list is returned.
    if (const Json* list = JsonReader(json).array("items"))
        for (const Json& item : *list) m.items.push_back(PresenceItem::fromJson(item));
    return m;
}

}  // namespace pv
