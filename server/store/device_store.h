#pragma once

#include "server/store/device_record.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pv::server {

// Where the service keeps devices. Every operation is thread-safe and synchronous; failures of
// the storage throw std::runtime_error. Implementations: SQLite (embedded); PostgreSQL can follow.
// Device rows are never deleted, so an ID once issued stays taken.
class DeviceStore {
public:
    enum class InsertResult {
        inserted,
        idTaken,          // another device already has this ID
        hardwareIdTaken,  // another device already has this non-empty hardware ID
    };

    virtual ~DeviceStore() = default;

    virtual std::optional<DeviceRecord> findById(std::string_view pvId) = 0;
    virtual std::optional<DeviceRecord> findByTokenHash(std::string_view tokenHash) = 0;
    virtual std::optional<DeviceRecord> findByHardwareId(std::string_view hardwareId) = 0;

    virtual InsertResult insert(const DeviceRecord& device) = 0;
    // Replaces every field of the device with this record's pvId (which must exist).
    virtual void update(const DeviceRecord& device) = 0;
    virtual void setLastSeen(std::string_view pvId, std::int64_t ms) = 0;

    virtual std::int64_t deviceCount() = 0;
    // Makes everything written so far durable (the service calls it when it stops).
    virtual void flush() = 0;
};

}  // namespace pv::server
