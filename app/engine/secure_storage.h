#pragma once

#include "app/engine/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

namespace pv {

// The outcome of one secure-storage call. A read of a key without an entry is a success without a
// value; deleting an absent entry is a success.
struct SecureStorageResult {
    bool ok = false;
    std::optional<std::string> value;  // reads only
    std::string error;                 // when !ok: what went wrong (never the value)

    static SecureStorageResult success(std::optional<std::string> value = std::nullopt)
    {
        return {true, std::move(value), {}};
    }
    static SecureStorageResult failure(std::string error) { return {false, std::nullopt, std::move(error)}; }
};

// Text values by key in the user's credential store. Every call is bounded by its own time limit on
// the clock: a credential store can open a password prompt and wait for ever, and then every later
// call waits behind it. A call past its limit completes as a failure ("timed out"); whatever the store
// does afterwards is dropped. Calls never throw. Main thread only; the clock must outlive pending calls.
class SecureStorage {
public:
    static constexpr std::chrono::milliseconds defaultLimit{10'000};

    explicit SecureStorage(Clock& clock, std::chrono::milliseconds limit = defaultLimit);
    virtual ~SecureStorage() = default;
    SecureStorage(const SecureStorage&) = delete;
    SecureStorage& operator=(const SecureStorage&) = delete;

    QCoro::Task<SecureStorageResult> read(std::string key);
    QCoro::Task<SecureStorageResult> write(std::string key, std::string value);
    QCoro::Task<SecureStorageResult> remove(std::string key);

    std::chrono::milliseconds limit() const { return limit_; }

protected:
    // The store's own operations (coroutines), without a limit. An exception counts as a failure.
    virtual QCoro::Task<SecureStorageResult> readEntry(std::string key) = 0;
    virtual QCoro::Task<SecureStorageResult> writeEntry(std::string key, std::string value) = 0;
    virtual QCoro::Task<SecureStorageResult> deleteEntry(std::string key) = 0;

private:
    Clock& clock_;
    std::chrono::milliseconds limit_;
};

}  // namespace pv
