#pragma once

#include <functional>

namespace pv::server {

// Where the signaling logic runs what may block (the store): a small pool of threads in the
// service, the calling thread in tests. Thread-safe.
class WorkRunner {
public:
    virtual ~WorkRunner() = default;
    virtual void post(std::function<void()> work) = 0;
};

// Runs the work at once on the calling thread.
class InlineRunner final : public WorkRunner {
public:
    void post(std::function<void()> work) override { work(); }
};

}  // namespace pv::server
