/*
 * Queues account API work onto a fixed thread pool and keeps the backlog bounded with an atomic
 * count of queued jobs.
 */
#include "server/net/api_runner.h"

#include <boost/asio/post.hpp>

namespace pv::server {

void ApiRunner::submit(std::function<AccountApi::Reply()> work, std::function<void(AccountApi::Reply)> done)
{
    // fetch_add claims a slot first and hands it back on refusal: with maxWaiting 8 and 8 queued,
    // the ninth caller sees 8 and gets the 503 in its own thread.
    if (waiting_.fetch_add(1) >= maxWaiting_) {
        waiting_.fetch_sub(1);
        done(AccountApi::error(503, "busy", "The server is busy: try again shortly.", 1));
        return;
    }
    boost::asio::post(pool_, [this, work = std::move(work), done = std::move(done)] {
        // The slot is released as the job starts, so the count covers queued jobs only, not
        // running ones.
        waiting_.fetch_sub(1);
        done(work());
    });
}

void ApiRunner::stop()
{
    pool_.stop();
    pool_.join();
}

}  // namespace pv::server
