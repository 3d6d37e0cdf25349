#pragma once

#include <cstdint>

namespace pv::server {

// Time as the signaling logic sees it: a monotonic clock for deadlines and rates, and the wall
// clock for what travels ("ts", "last_seen", credential expiry). Tests pass a clock they move.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    virtual std::int64_t steadyMs() const = 0;
    virtual std::int64_t wallMs() const = 0;
};

class SystemServerClock final : public ServerClock {
public:
    std::int64_t steadyMs() const override;
    std::int64_t wallMs() const override;
};

}  // namespace pv::server
