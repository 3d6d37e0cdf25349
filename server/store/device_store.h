#pragma once

#include "server/store/device_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace pv::server {

// Where the service keeps devices. Every operation is thread-safe and synchronous; failures of
// the storage throw std::runtime_error. Implementations: SQLite (one node) and PostgreSQL (shared by several).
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
    // The devices linked to this account, by ID.
    virtual std::vector<DeviceRecord> findByAccount(std::string_view accountId) = 0;

    virtual InsertResult insert(const DeviceRecord& device) = 0;
    // Replaces what a registration says of the device with this record's pvId (which must exist):
    // every field except the account link (accountId, fingerprint, linkedAt), which only link()
    // and unlink() change, so a registration never undoes a link made meanwhile.
    virtual void update(const DeviceRecord& device) = 0;
    virtual void setLastSeen(std::string_view pvId, std::int64_t ms) = 0;
    virtual void setTrustedOptIn(std::string_view pvId, bool optIn) = 0;

    // Links the device to the account unless another account holds it. True when the device is
    // linked to this account afterwards (linking twice changes nothing).
    virtual bool link(std::string_view pvId, std::string_view accountId, std::string_view fingerprint,
                      std::int64_t nowMs) = 0;
    virtual void unlink(std::string_view pvId) = 0;

    // Runs `work`, made of calls of this store on this thread, so that what it writes is committed
    // once at its end: one transaction where the store can (SQLite), each call on its own otherwise.
    // Throws what work or the commit throws; then nothing of it may be taken as stored.
    virtual void commitTogether(const std::function<void()>& work) { work(); }
    // Within commitTogether: when `work` throws, its own writes are undone (where the store can)
    // and the rest of the batch stays.
    virtual void undoIfThrows(const std::function<void()>& work) { work(); }

    virtual std::int64_t deviceCount() = 0;
    // Makes everything written so far durable (the service calls it when it stops).
    virtual void flush() = 0;
};

}  // namespace pv::server
