/*
 * Keeps device records in the devices table through the shared PgDatabase, one statement per call.
 * Reads go through one column list and readDevice's positional reads; insert lets the unique
 * constraints arbitrate between nodes, while update leaves the account link alone, which changes
 * only through link and unlink.
 */
#include "server/store/pg_device_store.h"

#include "server/store/pg_database.h"

namespace pv::server {
namespace {

// readDevice reads columns 0 to 14 and insert binds $1 to $15 in this order; they must change
// together.
#define PV_DEVICE_COLUMNS                                                                                 \
    "pv_id, token_hash, pubkey, hardware_id, name, platform, os_version, app_version, accepts_incoming, " \
    "trusted_opt_in, account_id, created_at, last_seen, fingerprint, linked_at"

// account_id and linked_at are the nullable columns and become nullopt on NULL; the rest are NOT
// NULL in the schema.
DeviceRecord readDevice(const PgResult& r, int row)
{
    DeviceRecord d;
    d.pvId = r.text(row, 0);
    d.tokenHash = r.text(row, 1);
    d.pubkey = r.text(row, 2);
    d.hardwareId = r.text(row, 3);
    d.name = r.text(row, 4);
    d.platform = r.text(row, 5);
    d.osVersion = r.text(row, 6);
    d.appVersion = r.text(row, 7);
    d.acceptsIncoming = r.boolean(row, 8);
    d.trustedOptIn = r.boolean(row, 9);
    d.accountId = r.optionalText(row, 10);
    d.createdAt = r.integer(row, 11);
    d.lastSeen = r.integer(row, 12);
    d.fingerprint = r.text(row, 13);
    d.linkedAt = r.optionalInteger(row, 14);
    return d;
}

std::optional<DeviceRecord> one(const PgResult& r)
{
    if (r.empty()) return std::nullopt;
    return readDevice(r, 0);
}

}  // namespace

std::optional<DeviceRecord> PgDeviceStore::findById(std::string_view pvId)
{
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE pv_id = $1", {pvId}));
    });
}

std::optional<DeviceRecord> PgDeviceStore::findByTokenHash(std::string_view tokenHash)
{
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE token_hash = $1", {tokenHash}));
    });
}

std::optional<DeviceRecord> PgDeviceStore::findByHardwareId(std::string_view hardwareId)
{
    // Devices without a hardware id all hold '', which the partial unique index lets repeat, so an
    // empty id names no single device and the query is skipped.
    if (hardwareId.empty()) return std::nullopt;
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE hardware_id = $1", {hardwareId}));
    });
}

std::vector<DeviceRecord> PgDeviceStore::findByAccount(std::string_view accountId)
{
    return db_.run([&](PgConnection& c) {
        const PgResult r =
            c.exec("SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE account_id = $1 ORDER BY pv_id", {accountId});
        std::vector<DeviceRecord> out;
        for (int i = 0; i < r.rows(); ++i) out.push_back(readDevice(r, i));
        return out;
    });
}

DeviceStore::InsertResult PgDeviceStore::insert(const DeviceRecord& d)
{
    return db_.run([&](PgConnection& c) {
        // Nodes insert concurrently: the unique constraints decide, and tell which one refused.
        try {
            c.exec(
                "INSERT INTO devices (" PV_DEVICE_COLUMNS
                ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15)",
                {d.pvId, d.tokenHash, d.pubkey, d.hardwareId, d.name, d.platform, d.osVersion, d.appVersion,
                 d.acceptsIncoming, d.trustedOptIn, d.accountId, d.createdAt, d.lastSeen, d.fingerprint, d.linkedAt});
        } catch (const PgError& e) {
            // A duplicate pv_id (primary key) or hardware id (partial unique index) is reported as
            // a result; a clash on token_hash or any other failure is rethrown.
            if (!e.uniqueViolation()) throw;
            if (e.constraint() == "devices_pkey") return InsertResult::idTaken;
            if (e.constraint() == "devices_hardware_id") return InsertResult::hardwareIdTaken;
            throw;
        }
        return InsertResult::inserted;
    });
}

void PgDeviceStore::update(const DeviceRecord& d)
{
    db_.run([&](PgConnection& c) {
        // Leaves account_id, fingerprint and linked_at untouched; a pv_id that matches no row
        // throws instead of being ignored.
        const PgResult r = c.exec(
            "UPDATE devices SET token_hash = $1, pubkey = $2, hardware_id = $3, name = $4, platform = $5, "
            "os_version = $6, app_version = $7, accepts_incoming = $8, trusted_opt_in = $9, "
            "created_at = $10, last_seen = $11 WHERE pv_id = $12",
            {d.tokenHash, d.pubkey, d.hardwareId, d.name, d.platform, d.osVersion, d.appVersion, d.acceptsIncoming,
             d.trustedOptIn, d.createdAt, d.lastSeen, d.pvId});
        if (r.affected() != 1) throw std::runtime_error("postgresql: update of an unknown device");
    });
}

void PgDeviceStore::setLastSeen(std::string_view pvId, std::int64_t ms)
{
    // Unlike update, an unknown pv_id here changes nothing and reports nothing.
    db_.run([&](PgConnection& c) { c.exec("UPDATE devices SET last_seen = $1 WHERE pv_id = $2", {ms, pvId}); });
}

void PgDeviceStore::setTrustedOptIn(std::string_view pvId, bool optIn)
{
    db_.run([&](PgConnection& c) { c.exec("UPDATE devices SET trusted_opt_in = $1 WHERE pv_id = $2", {optIn, pvId}); });
}

bool PgDeviceStore::link(std::string_view pvId, std::string_view accountId, std::string_view fingerprint,
                         std::int64_t nowMs)
{
    return db_.run([&](PgConnection& c) {
        // Succeeds when the device is unlinked or already linked to this account, refreshing the
        // fingerprint, and coalesce keeps the first linked_at. A device linked to another account,
        // or an unknown pv_id, affects no row and gives false.
        return c.exec(
                    "UPDATE devices SET account_id = $1, fingerprint = $2, linked_at = coalesce(linked_at, $3) "
                    "WHERE pv_id = $4 AND (account_id IS NULL OR account_id = $1)",
                    {accountId, fingerprint, nowMs, pvId})
                   .affected() == 1;
    });
}

void PgDeviceStore::unlink(std::string_view pvId)
{
    db_.run([&](PgConnection& c) {
        // Returns the link to its unlinked form: no account, empty fingerprint, no linked_at.
        c.exec("UPDATE devices SET account_id = NULL, fingerprint = '', linked_at = NULL WHERE pv_id = $1", {pvId});
    });
}

std::int64_t PgDeviceStore::deviceCount()
{
    return db_.run([](PgConnection& c) { return c.exec("SELECT count(*) FROM devices").integer(0, 0); });
}

void PgDeviceStore::flush()
{
    // Every statement is committed and durable when it returns.
}

}  // namespace pv::server
