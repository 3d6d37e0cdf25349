#pragma once

#include "server/signaling/work_runner.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace pv::server {

// The threads on which signaling's store work runs, so that no I/O thread waits for the database.
// As many as the database has connections.
class StorePool final : public WorkRunner {
public:
    explicit StorePool(int threads) : pool_(static_cast<std::size_t>(threads)) {}
    ~StorePool() override { stop(); }
    StorePool(const StorePool&) = delete;
    StorePool& operator=(const StorePool&) = delete;

    void post(std::function<void()> work) override { boost::asio::post(pool_, std::move(work)); }
    // Finishes what was posted, then joins the threads.
    void stop() { pool_.join(); }

private:
    boost::asio::thread_pool pool_;
};

}  // namespace pv::server
