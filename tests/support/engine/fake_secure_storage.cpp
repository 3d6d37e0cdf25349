/*
 * Gives each storage call a configurable outcome. Every call is recorded first, then passes
 * through gate(), which fails it, lets it through, or parks it on a Completion until
 * releaseHungCalls(). After the gate, the call reads or changes entries_ as they stand at that
 * moment.
 */
#include "tests/support/engine/fake_secure_storage.h"

namespace pv {

void FakeSecureStorage::releaseHungCalls()
{
    // The list is swapped out before completing, so a call that hangs while these are released
    // lands in the fresh list for the next release.
    for (auto& c : std::exchange(hung_, {})) c.complete(true);
}

QCoro::Task<bool> FakeSecureStorage::gate(Mode mode)
{
    if (mode == Mode::Fail) co_return false;
    if (mode == Mode::Hang) {
        Completion<bool> release;
        hung_.push_back(release);
        co_await release;
    }
    co_return true;
}

QCoro::Task<SecureStorageResult> FakeSecureStorage::readEntry(std::string key)
{
    // Recording before the gate means failed and hung calls also show in calls().
    calls_.push_back("read " + key);
    const bool works = co_await gate(readMode_);
    if (!works) co_return SecureStorageResult::failure("the keyring is locked (fake)");
    const auto it = entries_.find(key);
    // A missing key succeeds with no value; only the gate produces a failure.
    co_return SecureStorageResult::success(it == entries_.end() ? std::nullopt : std::optional(it->second));
}

QCoro::Task<SecureStorageResult> FakeSecureStorage::writeEntry(std::string key, std::string value)
{
    calls_.push_back("write " + key);
    const bool works = co_await gate(writeMode_);
    if (!works) co_return SecureStorageResult::failure("the keyring is locked (fake)");
    entries_[key] = std::move(value);
    co_return SecureStorageResult::success();
}

QCoro::Task<SecureStorageResult> FakeSecureStorage::deleteEntry(std::string key)
{
    calls_.push_back("delete " + key);
    const bool works = co_await gate(writeMode_);
    if (!works) co_return SecureStorageResult::failure("the keyring is locked (fake)");
    // Deleting an absent key still succeeds.
    entries_.erase(key);
    co_return SecureStorageResult::success();
}

}  // namespace pv
