#pragma once

#include "app/engine/completion.h"
#include "app/engine/secure_storage.h"

#include <map>
#include <vector>

namespace pv {

// A credential store in memory that works, fails or hangs on demand, per kind of call. A hung call
// waits until releaseHungCalls(), then runs as a working call would at that moment (the caller has
// usually given up by then, which is the point). Records the calls it got.
class FakeSecureStorage final : public SecureStorage {
public:
    enum class Mode { Work, Fail, Hang };

    explicit FakeSecureStorage(Clock& clock, std::chrono::milliseconds limit = defaultLimit)
        : SecureStorage(clock, limit)
    {
    }

    void setReadMode(Mode m) { readMode_ = m; }
    void setWriteMode(Mode m) { writeMode_ = m; }  // writes and deletes
    void setMode(Mode m) { readMode_ = writeMode_ = m; }
    void releaseHungCalls();

    std::map<std::string, std::string>& entries() { return entries_; }
    // "read K", "write K", "delete K", in call order.
    const std::vector<std::string>& calls() const { return calls_; }

protected:
    QCoro::Task<SecureStorageResult> readEntry(std::string key) override;
    QCoro::Task<SecureStorageResult> writeEntry(std::string key, std::string value) override;
    QCoro::Task<SecureStorageResult> deleteEntry(std::string key) override;

private:
    // False when the call must fail; waits first when it must hang.
    QCoro::Task<bool> gate(Mode mode);

    Mode readMode_ = Mode::Work;
    Mode writeMode_ = Mode::Work;
    std::map<std::string, std::string> entries_;
    std::vector<std::string> calls_;
    std::vector<Completion<bool>> hung_;
};

}  // namespace pv
