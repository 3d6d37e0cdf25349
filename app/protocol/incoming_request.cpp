/*
 * Computes how long a pending request can still be answered.
 */
#include "app/protocol/incoming_request.h"

#include <algorithm>
#include <chrono>

namespace pv {

std::int64_t IncomingRequest::secondsLeft(const DateTime& now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - receivedAt).count();
    // Example: expiresIn 60 with 75 s elapsed gives -15, which is clamped to 0.
    return std::max<std::int64_t>(0, message.expiresIn - elapsed);
}

}  // namespace pv
