#pragma once

#include "app/protocol/incoming_message.h"
#include "app/util/date_time.h"

#include <cstdint>

namespace pv {

// An incoming connection request waiting for the user; memory only.
struct IncomingRequest {
    IncomingMessage message{};
    DateTime receivedAt{};  // local time of arrival
    bool knownContact = false;

    // message.expiresIn minus the whole seconds elapsed since receivedAt, never below 0. The
    // caller passes its clock's "now".
    std::int64_t secondsLeft(const DateTime& now) const;

    bool operator==(const IncomingRequest&) const = default;
};

}  // namespace pv
