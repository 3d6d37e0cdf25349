/*
 * Checks that Telemetry totals each counter name in the order first counted, sends all totals in
 * one upload on flush, and sends nothing when nothing was counted. It also checks that counts made
 * while disabled are dropped, and that a failed upload still clears the counters. RecordingUpload
 * keeps every payload it is handed, even when it then throws.
 */
#include <gtest/gtest.h>

#include "app/services/telemetry/telemetry.h"
#include "app/services/telemetry/telemetry_upload.h"
#include "tests/support/run_task.h"

namespace pv {
namespace {

class RecordingUpload final : public TelemetryUpload {
public:
    QCoro::Task<> post(Json payload) override
    {
        // The payload is stored before the throw, so a failed send still shows up in sent.
        sent.push_back(payload);
        if (fail) throw std::runtime_error("offline");
        co_return;
    }
    std::vector<Json> sent;
    bool fail = false;
};

TEST(Telemetry, CountsInOrderAndSendsOnceThenNothing)
{
    RecordingUpload upload;
    Telemetry t(upload, "1.0.0", "linux");
    t.count("session_requested");
    t.count("session_hosted");
    t.count("session_requested");
    test::runTask(t.flush());
    ASSERT_EQ(upload.sent.size(), 1u);
    // session_requested stays first with 2 because counting it again adds to its first place.
    EXPECT_EQ(upload.sent[0].dump(),
              R"({"app_version":"1.0.0","platform":"linux","counters":{"session_requested":2,"session_hosted":1}})");
    // The counters were emptied by the first flush, so this flush uploads nothing.
    test::runTask(t.flush());
    EXPECT_EQ(upload.sent.size(), 1u);
}

TEST(Telemetry, OffCountsNothingAndAFailedSendLosesTheCounts)
{
    RecordingUpload upload;
    Telemetry t(upload, "1.0.0", "linux");
    t.setEnabled(false);
    t.count("session_failed");
    t.setEnabled(true);
    test::runTask(t.flush());
    EXPECT_TRUE(upload.sent.empty());
    // The flush below throws inside post; its counters are gone afterwards, not kept for a retry.
    upload.fail = true;
    t.count("session_failed");
    test::runTask(t.flush());
    EXPECT_TRUE(t.counters().empty());
}

}  // namespace
}  // namespace pv
