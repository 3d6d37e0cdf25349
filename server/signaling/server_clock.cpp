/*
 * Reads the real clocks: steady_clock for steadyMs and system_clock for wallMs. Each is given as
 * whole milliseconds since its own epoch, truncated by duration_cast.
 */
#include "server/signaling/server_clock.h"

#include <chrono>

namespace pv::server {

std::int64_t SystemServerClock::steadyMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemServerClock::wallMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace pv::server
