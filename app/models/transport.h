#pragma once

#include <string_view>

namespace pv {

// How the media of a session travelled. Travels by name.
enum class Transport {
    p2p,      // a direct path between the peers
    relay,    // through a TURN relay
    unknown,  // not (yet) known
};

std::string_view transportName(Transport t);
// An unrecognised name reads as unknown.
Transport transportFromName(std::string_view name);

}  // namespace pv
