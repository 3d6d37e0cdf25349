#pragma once

#include "server/signaling/server_clock.h"

namespace pv::server {

// A clock that moves only when told to.
class FakeServerClock final : public ServerClock {
public:
    std::int64_t steadyMs() const override { return steady; }
    std::int64_t wallMs() const override { return wall; }
    void advanceMs(std::int64_t ms)
    {
        steady += ms;
        wall += ms;
    }

    std::int64_t steady = 1'000'000;
    std::int64_t wall = 1'700'000'000'000;  // 2023-11-14T22:13:20Z
};

}  // namespace pv::server
