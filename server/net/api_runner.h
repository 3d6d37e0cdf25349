#pragma once

#include "server/accounts/account_api.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <functional>

namespace pv::server {

// The account API's own threads, so that password hashing never holds up an I/O thread (and
// with it the signaling of every socket on that thread). At most `maxWaiting` requests wait for a
// thread; further ones are answered 503 "busy" at once. Thread-safe.
class ApiRunner final {
public:
    ApiRunner(int threads, std::size_t maxWaiting) : pool_(static_cast<std::size_t>(threads)), maxWaiting_(maxWaiting)
    {
    }
    ~ApiRunner() { stop(); }
    ApiRunner(const ApiRunner&) = delete;
    ApiRunner& operator=(const ApiRunner&) = delete;

    // Runs `work` on an API thread and hands its reply to `done` there.
    void submit(std::function<AccountApi::Reply()> work, std::function<void(AccountApi::Reply)> done);
    // Finishes what runs, drops what waits, and joins the threads.
    void stop();

private:
    boost::asio::thread_pool pool_;
    std::size_t maxWaiting_;
    std::atomic<std::size_t> waiting_{0};
};

}  // namespace pv::server
