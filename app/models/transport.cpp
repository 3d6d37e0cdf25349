/*
 * Maps the transport of a session to its wire name and back.
 */
#include "app/models/transport.h"

namespace pv {

std::string_view transportName(Transport t)
{
    switch (t) {
        case Transport::p2p:
            return "p2p";
        case Transport::relay:
            return "relay";
        case Transport::unknown:
            // unknown breaks to the shared return, so values outside the enumerators also read as
            // "unknown".
            break;
    }
    return "unknown";
}

Transport transportFromName(std::string_view name)
{
    if (name == "p2p") return Transport::p2p;
    if (name == "relay") return Transport::relay;
    return Transport::unknown;
}

}  // namespace pv
