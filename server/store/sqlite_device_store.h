/*
 * Declares the DeviceStore backed by the embedded SQLite database. Every lookup, write and
 * transaction helper works through one SqliteDatabase held by reference, so that database must
 * outlive the store.
 */
#pragma once

#include "server/store/device_store.h"

namespace pv::server {

class SqliteDatabase;

// Devices in the embedded database.
class SqliteDeviceStore final : public DeviceStore {
public:
    explicit SqliteDeviceStore(SqliteDatabase& db) : db_(db) {}

    std::optional<DeviceRecord> findById(std::string_view pvId) override;
    std::optional<DeviceRecord> findByTokenHash(std::string_view tokenHash) override;
    std::optional<DeviceRecord> findByHardwareId(std::string_view hardwareId) override;
    std::vector<DeviceRecord> findByAccount(std::string_view accountId) override;
    InsertResult insert(const DeviceRecord& device) override;
    void update(const DeviceRecord& device) override;
    void setLastSeen(std::string_view pvId, std::int64_t ms) override;
    void setTrustedOptIn(std::string_view pvId, bool optIn) override;
    bool link(std::string_view pvId, std::string_view accountId, std::string_view fingerprint,
              std::int64_t nowMs) override;
    void unlink(std::string_view pvId) override;
    void commitTogether(const std::function<void()>& work) override;
    void undoIfThrows(const std::function<void()>& work) override;
    std::int64_t deviceCount() override;
    void flush() override;

private:
    // Not owned. In SqliteStores the database member is declared before the stores, so it is built
    // first and destroyed last.
    SqliteDatabase& db_;
};

}  // namespace pv::server
