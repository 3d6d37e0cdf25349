/*
 * Decodes a ping; building the reader only checks that the value is an object.
 */
#include "app/protocol/ping_message.h"

#include "app/util/json_reader.h"

namespace pv {

PingMessage PingMessage::fromJson(const Json& json)
{
    (void)JsonReader(json);
    return PingMessage();
}

}  // namespace pv
