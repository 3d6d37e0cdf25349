// The application's record of a request waiting for the user.
#include "app/protocol/incoming_request.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pv {
namespace {

TEST(IncomingRequest, SecondsLeftCountsWholeSecondsAndStopsAtZero)
{
    IncomingRequest r;
    r.message.expiresIn = 60;
    r.receivedAt = DateTime::local({2026, 5, 1, 10, 0, 0});
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    EXPECT_EQ(r.secondsLeft(r.receivedAt), 60);
    EXPECT_EQ(r.secondsLeft(r.receivedAt + milliseconds(10'900)), 50);
    EXPECT_EQ(r.secondsLeft(r.receivedAt + seconds(60)), 0);
    EXPECT_EQ(r.secondsLeft(r.receivedAt + seconds(75)), 0);

    IncomingRequest other = r;
    EXPECT_EQ(other, r);
    other.message.auth.nonce = "bm9uY2U=";
    EXPECT_NE(other, r);  // equality reaches into the message
}

}  // namespace
}  // namespace pv
