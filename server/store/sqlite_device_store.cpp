/*
 * Keeps registered devices in the embedded database. Lookups by id, token hash and hardware id,
 * insert, update and the last-seen update use statements that SqliteDatabase::cached prepares
 * once, while rarer updates prepare their own. readDevice turns a row into a DeviceRecord in the
 * order of the shared column list. link and unlink change only the account columns, and
 * commitTogether and undoIfThrows run caller work inside a transaction or a savepoint of the one
 * in progress.
 */
#include "server/store/sqlite_device_store.h"

#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {
namespace {

#define PV_DEVICE_COLUMNS                                                                                 \
    "pv_id, token_hash, pubkey, hardware_id, name, platform, os_version, app_version, accepts_incoming, " \
    "trusted_opt_in, account_id, created_at, last_seen, fingerprint, linked_at"

// Kept as a plain string for findByAccount, which builds its text at run time and so prepares it
// on each call.
const char* const kColumns = PV_DEVICE_COLUMNS;
// The statements of a registration, kept prepared.
const char* const kById = "SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE pv_id = ?";
const char* const kByTokenHash = "SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE token_hash = ?";
const char* const kByHardwareId = "SELECT " PV_DEVICE_COLUMNS " FROM devices WHERE hardware_id = ?";
const char* const kInsert = "INSERT INTO devices (" PV_DEVICE_COLUMNS ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kUpdate =
    "UPDATE devices SET token_hash = ?, pubkey = ?, hardware_id = ?, name = ?, platform = ?, os_version = ?, "
    "app_version = ?, accepts_incoming = ?, trusted_opt_in = ?, created_at = ?, last_seen = ? WHERE pv_id = ?";
const char* const kLastSeen = "UPDATE devices SET last_seen = ? WHERE pv_id = ?";
#undef PV_DEVICE_COLUMNS

// Column indexes follow PV_DEVICE_COLUMNS; account_id and linked_at may be NULL and are read as
// optional values.
DeviceRecord readDevice(const SqliteStatement& s)
{
    DeviceRecord d;
    d.pvId = s.text(0);
    d.tokenHash = s.text(1);
    d.pubkey = s.text(2);
    d.hardwareId = s.text(3);
    d.name = s.text(4);
    d.platform = s.text(5);
    d.osVersion = s.text(6);
    d.appVersion = s.text(7);
    d.acceptsIncoming = s.integer(8) != 0;
    d.trustedOptIn = s.integer(9) != 0;
    d.accountId = s.optionalText(10);
    d.createdAt = s.integer(11);
    d.lastSeen = s.integer(12);
    d.fingerprint = s.text(13);
    d.linkedAt = s.optionalInteger(14);
    return d;
}

// `query` is one of the statements above.
std::optional<DeviceRecord> findBy(SqliteDatabase& database, sqlite3* db, const char* query, std::string_view value)
{
    // The statement comes from the cache, so each query text is prepared once for the life of the
    // database.
    SqliteStatement s(db, database.cached(query));
    s.bind(value);
    if (!s.step()) return std::nullopt;
    return readDevice(s);
}

}  // namespace

std::optional<DeviceRecord> SqliteDeviceStore::findById(std::string_view pvId)
{
    return db_.locked([&](sqlite3* db) { return findBy(db_, db, kById, pvId); });
}

std::optional<DeviceRecord> SqliteDeviceStore::findByTokenHash(std::string_view tokenHash)
{
    return db_.locked([&](sqlite3* db) { return findBy(db_, db, kByTokenHash, tokenHash); });
}

std::optional<DeviceRecord> SqliteDeviceStore::findByHardwareId(std::string_view hardwareId)
{
    // An empty hardware id means none was given and is never looked up, matching the partial
    // unique index that skips empty ids.
    if (hardwareId.empty()) return std::nullopt;
    return db_.locked([&](sqlite3* db) { return findBy(db_, db, kByHardwareId, hardwareId); });
}

std::vector<DeviceRecord> SqliteDeviceStore::findByAccount(std::string_view accountId)
{
    return db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, std::string("SELECT ") + kColumns + " FROM devices WHERE account_id = ? ORDER BY pv_id");
        s.bind(accountId);
        std::vector<DeviceRecord> out;
        while (s.step()) out.push_back(readDevice(s));
        return out;
    });
}

DeviceStore::InsertResult SqliteDeviceStore::insert(const DeviceRecord& d)
{
    return db_.locked([&](sqlite3* db) {
        // One connection behind one mutex: the checks and the insert cannot interleave with another call.
        if (findBy(db_, db, kById, d.pvId)) return InsertResult::idTaken;
        // Several devices may share an empty hardware id, so only a non-empty one is checked.
        if (!d.hardwareId.empty() && findBy(db_, db, kByHardwareId, d.hardwareId)) return InsertResult::hardwareIdTaken;
        SqliteStatement s(db, db_.cached(kInsert));
        s.bind(d.pvId).bind(d.tokenHash).bind(d.pubkey).bind(d.hardwareId).bind(d.name).bind(d.platform);
        s.bind(d.osVersion).bind(d.appVersion).bind(d.acceptsIncoming).bind(d.trustedOptIn);
        s.bindNullable(d.accountId).bind(d.createdAt).bind(d.lastSeen).bind(d.fingerprint).bindNullable(d.linkedAt);
        s.step();
        return InsertResult::inserted;
    });
}

void SqliteDeviceStore::update(const DeviceRecord& d)
{
    db_.locked([&](sqlite3* db) {
        // Leaves account_id, fingerprint and linked_at alone, since link, unlink and account
        // removal manage those. Zero changed rows means no device has that id, which is reported
        // as an exception.
        SqliteStatement s(db, db_.cached(kUpdate));
        s.bind(d.tokenHash).bind(d.pubkey).bind(d.hardwareId).bind(d.name).bind(d.platform).bind(d.osVersion);
        s.bind(d.appVersion).bind(d.acceptsIncoming).bind(d.trustedOptIn);
        s.bind(d.createdAt).bind(d.lastSeen).bind(d.pvId);
        s.step();
        if (sqlite3_changes(db) != 1) throw std::runtime_error("sqlite: update of an unknown device");
    });
}

void SqliteDeviceStore::setLastSeen(std::string_view pvId, std::int64_t ms)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, db_.cached(kLastSeen));
        s.bind(ms).bind(pvId);
        s.step();
    });
}

void SqliteDeviceStore::setTrustedOptIn(std::string_view pvId, bool optIn)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "UPDATE devices SET trusted_opt_in = ? WHERE pv_id = ?");
        s.bind(optIn).bind(pvId);
        s.step();
    });
}

bool SqliteDeviceStore::link(std::string_view pvId, std::string_view accountId, std::string_view fingerprint,
                             std::int64_t nowMs)
{
    return db_.locked([&](sqlite3* db) {
        // Links a free device or re-links one already on this account; a device on another account
        // is left alone and the call returns false. linked_at keeps its first value, so re-linking
        // at 2000 a device linked at 1000 keeps 1000.
        SqliteStatement s(db,
                          "UPDATE devices SET account_id = ?, fingerprint = ?, linked_at = coalesce(linked_at, ?) "
                          "WHERE pv_id = ? AND (account_id IS NULL OR account_id = ?)");
        s.bind(accountId).bind(fingerprint).bind(nowMs).bind(pvId).bind(accountId);
        s.step();
        return sqlite3_changes(db) == 1;
    });
}

void SqliteDeviceStore::unlink(std::string_view pvId)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db,
                          "UPDATE devices SET account_id = NULL, fingerprint = '', linked_at = NULL WHERE pv_id = ?");
        s.bind(pvId);
        s.step();
    });
}

void SqliteDeviceStore::commitTogether(const std::function<void()>& work)
{
    // Used alone, this is a full transaction; called inside another, SqliteDatabase::transaction
    // makes it a savepoint.
    db_.transaction([&](sqlite3*) { work(); });
}

void SqliteDeviceStore::undoIfThrows(const std::function<void()>& work)
{
    // A savepoint inside the batch's transaction.
    db_.transaction([&](sqlite3*) { work(); });
}

std::int64_t SqliteDeviceStore::deviceCount()
{
    return db_.locked([](sqlite3* db) {
        SqliteStatement s(db, "SELECT count(*) FROM devices");
        s.step();
        return s.integer(0);
    });
}

void SqliteDeviceStore::flush()
{
    // Forwards to the WAL checkpoint of the shared database, which covers the writes of every
    // store on it, not only the devices'.
    db_.flush();
}

}  // namespace pv::server
