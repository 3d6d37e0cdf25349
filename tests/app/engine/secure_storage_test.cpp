/*
 * Tests SecureStorage through FakeSecureStorage, driven by a ManualClock. In working and failing
 * modes each call completes at once, and its result reports the outcome through ok and an error
 * text. In hang mode each call gives up with "timed out" at its own limit, counted from when it
 * started. An exception thrown by a store's entry function becomes a failed result, and
 * activeTimers shows whether any timer is left running.
 */
#include "app/engine/manual_clock.h"
#include "tests/support/engine/fake_secure_storage.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace pv {
namespace {

using namespace std::chrono_literals;
using Mode = FakeSecureStorage::Mode;

TEST(SecureStorage, WorkingAndFailingCallsCompleteAtOnce)
{
    ManualClock clock;
    FakeSecureStorage store(clock);
    EXPECT_TRUE(QCoro::waitFor(store.write("pv.auth.access", "a1")).ok);
    EXPECT_EQ(QCoro::waitFor(store.read("pv.auth.access")).value, "a1");
    const auto missing = QCoro::waitFor(store.read("pv.auth.refresh"));
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.value, std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(store.remove("pv.auth.access")).ok);
    // Removing a key that is already gone still reports ok.
    EXPECT_TRUE(QCoro::waitFor(store.remove("pv.auth.access")).ok);  // already gone

    store.setMode(Mode::Fail);
    const auto failed = QCoro::waitFor(store.write("pv.auth.access", "secret-token"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "the keyring is locked (fake)");
    EXPECT_FALSE(QCoro::waitFor(store.read("pv.auth.access")).ok);
    EXPECT_EQ(clock.activeTimers(), 0);  // nothing left waiting
}

TEST(SecureStorage, EveryHangingCallGivesUpAtItsOwnLimit)
{
    ManualClock clock;
    // Every call gets a 10 s limit.
    FakeSecureStorage store(clock, 10s);
    store.setMode(Mode::Hang);

    auto read = store.read("pv.device.token");
    clock.advance(3s);
    auto write = store.write("pv.device.token", "t");  // started later: its own 10 s
    // The read began at 0 s, so its limit is 10 s; 3 s + 6999 ms is 9.999 s, one millisecond
    // short.
    clock.advance(6999ms);
    EXPECT_FALSE(read.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(read.isReady());
    EXPECT_FALSE(write.isReady());
    const auto r = QCoro::waitFor(read);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "timed out");

    // The write began at 3 s, so its limit is 13 s, reached now at 3 + 7 + 3 s.
    clock.advance(3s);
    ASSERT_TRUE(write.isReady());
    EXPECT_EQ(QCoro::waitFor(write).error, "timed out");

    // The store wakes up later: the abandoned calls finish quietly and change nothing for the callers.
    store.releaseHungCalls();
    QCoreApplication::processEvents();
    // The abandoned write still lands in the store even though its caller already got "timed out".
    EXPECT_EQ(store.entries().at("pv.device.token"), "t");
    EXPECT_EQ(clock.activeTimers(), 0);
}

// The co_return after the throw makes readEntry a coroutine, so the exception is raised inside the
// task rather than at the call.
class ThrowingStorage final : public SecureStorage {
public:
    using SecureStorage::SecureStorage;

protected:
    QCoro::Task<SecureStorageResult> readEntry(std::string) override
    {
        throw std::runtime_error("D-Bus connection lost");
        co_return {};
    }
    QCoro::Task<SecureStorageResult> writeEntry(std::string, std::string) override { co_return {}; }
    QCoro::Task<SecureStorageResult> deleteEntry(std::string) override { co_return {}; }
};

TEST(SecureStorage, AnExceptionOfTheStoreIsAFailureNotAThrow)
{
    ManualClock clock;
    ThrowingStorage store(clock);
    // read() turns the exception into a failed result carrying its message.
    const auto r = QCoro::waitFor(store.read("k"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "D-Bus connection lost");
}

}  // namespace
}  // namespace pv
