/*
 * Checks the two rate limiters with worked timings. AttemptLimiter allows a number of attempts per
 * key within a sliding window and answers a refusal with the whole seconds to wait. TokenBucket
 * refills at its rate up to its burst.
 */
#include "server/signaling/rate_limits.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

TEST(AttemptLimiterTest, RetryAfterCountsUntilTheOldestAttemptLeavesTheWindow)
{
    AttemptLimiter limiter(2, 60'000);
    EXPECT_FALSE(limiter.attempt("a>b", 0));
    EXPECT_FALSE(limiter.attempt("a>b", 30'500));
    // Two attempts are allowed per 60 s. The attempt at 0 leaves at 60'000, which is 29'000 ms
    // away.
    EXPECT_EQ(limiter.attempt("a>b", 31'000), 29);  // 29 s until the first leaves
    EXPECT_EQ(limiter.attempt("a>b", 59'999), 1);   // never 0
    // Allowed, so the two refused attempts were not counted. Only the one at 30'500 is still in
    // the window.
    EXPECT_FALSE(limiter.attempt("a>b", 60'000));
    EXPECT_FALSE(limiter.attempt("c>b", 60'000));
    // 150'000 is more than 60 s after the last attempt at 60'000, so both keys empty and are
    // dropped.
    limiter.prune(150'000);
    EXPECT_EQ(limiter.keyCountForTests(), 0u);
}

TEST(TokenBucketTest, RefillsAtTheRateUpToTheBurst)
{
    TokenBucket bucket(2, 3, 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(0));
    EXPECT_FALSE(bucket.take(0));
    // 500 ms at 2 per second returns exactly one token.
    EXPECT_TRUE(bucket.take(500));
    EXPECT_FALSE(bucket.take(500));
    // A long gap refills only up to the burst of 3, so the fourth take fails.
    EXPECT_TRUE(bucket.take(100'000));
    EXPECT_TRUE(bucket.take(100'000));
    EXPECT_TRUE(bucket.take(100'000));
    EXPECT_FALSE(bucket.take(100'000));
}

}  // namespace
}  // namespace pv::server
