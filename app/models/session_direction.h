#pragma once

namespace pv {

// Which side of a session this installation was on. Travels as "in" / "out" in the history.
enum class SessionDirection {
    incoming,  // this device was the host
    outgoing,  // this device was the controller
};

}  // namespace pv
