#pragma once

#include <string_view>

namespace pv {

// connected: the service answered this connection's "register". An open socket that is not yet
// registered is still connecting.
enum class SignalingStatus { disconnected, connecting, connected };

std::string_view signalingStatusName(SignalingStatus status);

}  // namespace pv
