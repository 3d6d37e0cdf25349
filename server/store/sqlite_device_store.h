#pragma once

#include "server/store/device_store.h"

#include <mutex>
#include <string>

struct sqlite3;

namespace pv::server {

// The embedded store: one SQLite file in WAL mode, schema versions in PRAGMA user_version,
// migrations applied in order at open. One connection, serialised by a mutex.
class SqliteDeviceStore final : public DeviceStore {
public:
    // Opens or creates the file (":memory:" for a private in-memory database) and its folder;
    // throws std::runtime_error when it cannot, or when the file has a newer schema than this build.
    explicit SqliteDeviceStore(const std::string& path);
    ~SqliteDeviceStore() override;
    SqliteDeviceStore(const SqliteDeviceStore&) = delete;
    SqliteDeviceStore& operator=(const SqliteDeviceStore&) = delete;

    static int schemaVersion();
    int userVersionForTests();

    std::optional<DeviceRecord> findById(std::string_view pvId) override;
    std::optional<DeviceRecord> findByTokenHash(std::string_view tokenHash) override;
    std::optional<DeviceRecord> findByHardwareId(std::string_view hardwareId) override;
    InsertResult insert(const DeviceRecord& device) override;
    void update(const DeviceRecord& device) override;
    void setLastSeen(std::string_view pvId, std::int64_t ms) override;
    std::int64_t deviceCount() override;
    void flush() override;

private:
    std::optional<DeviceRecord> findBy(const char* column, std::string_view value);
    void migrate();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace pv::server
