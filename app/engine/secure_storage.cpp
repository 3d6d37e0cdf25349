/*
 * Wraps each of the store's three operations in the same guard: the operation's task is raced
 * against the clock through withTimeout, and a timeout or any exception becomes a failure result,
 * so callers only ever receive a SecureStorageResult.
 */
#include "app/engine/secure_storage.h"

#include "app/engine/with_timeout.h"

#include <exception>

namespace pv {

SecureStorage::SecureStorage(Clock& clock, std::chrono::milliseconds limit) : clock_(clock), limit_(limit) {}

namespace {

QCoro::Task<SecureStorageResult> guarded(QCoro::Task<SecureStorageResult> call, Clock& clock,
                                         std::chrono::milliseconds limit)
{
    try {
        auto result = co_await withTimeout(clock, limit, std::move(call));
        // An empty optional means the limit passed first; the store's own task keeps running and
        // its result is dropped.
        if (!result) co_return SecureStorageResult::failure("timed out");
        co_return std::move(*result);
    } catch (const std::exception& e) {
        co_return SecureStorageResult::failure(e.what());
    } catch (...) {
        co_return SecureStorageResult::failure("unknown error");
    }
}

}  // namespace

QCoro::Task<SecureStorageResult> SecureStorage::read(std::string key)
{
    return guarded(readEntry(std::move(key)), clock_, limit_);
}

QCoro::Task<SecureStorageResult> SecureStorage::write(std::string key, std::string value)
{
    return guarded(writeEntry(std::move(key), std::move(value)), clock_, limit_);
}

QCoro::Task<SecureStorageResult> SecureStorage::remove(std::string key)
{
    return guarded(deleteEntry(std::move(key)), clock_, limit_);
}

}  // namespace pv
