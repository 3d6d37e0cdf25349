// What only the embedded database does (its file, its folder, its schema versions); the store
// contracts of both back-ends are in store_suite_test.cpp.
#include "server/store/sqlite_device_store.h"
#include "server/store/sqlite_database.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace pv::server {
namespace {

namespace fs = std::filesystem;
using pv::test::freshTestDir;

DeviceRecord record(const std::string& id, const std::string& hardwareId = "")
{
    DeviceRecord d;
    d.pvId = id;
    d.tokenHash = "hash-" + id;
    d.pubkey = "key-" + id;
    d.hardwareId = hardwareId;
    d.name = "Desk";
    d.platform = "linux";
    d.createdAt = 1;
    d.lastSeen = 2;
    return d;
}

class SqliteDeviceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTestDir("pv-store"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SqliteDeviceStoreTest, CreatesFolderMigratesAndKeepsDevicesAcrossReopen)
{
    const std::string path = (dir / "sub" / "pv.db").string();
    {
        SqliteDatabase db(path);
        SqliteDeviceStore store(db);
        EXPECT_EQ(db.userVersion(), SqliteDatabase::schemaVersion());
        DeviceRecord d = record("123456782", "hw");
        d.accountId = "acct";
        d.trustedOptIn = true;
        ASSERT_EQ(store.insert(d), DeviceStore::InsertResult::inserted);
        store.setLastSeen("123456782", 99);
        store.flush();
    }
    SqliteDatabase db(path);
    SqliteDeviceStore again(db);
    const auto d = again.findByHardwareId("hw");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pvId, "123456782");
    EXPECT_EQ(d->lastSeen, 99);
    EXPECT_EQ(d->accountId, "acct");
    EXPECT_TRUE(d->trustedOptIn);
    EXPECT_EQ(again.findByTokenHash("hash-123456782")->pvId, "123456782");
    EXPECT_EQ(again.deviceCount(), 1);
    EXPECT_EQ(fs::status(dir / "sub").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SqliteDeviceStoreTest, RefusesADatabaseFromANewerServer)
{
    fs::create_directories(dir);
    const std::string path = (dir / "pv.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_THROW(SqliteDatabase store(path), std::runtime_error);
}

// A database written by the first schema (devices only) opens with its devices and gains the
// account tables.
TEST_F(SqliteDeviceStoreTest, MigratesADevicesOnlyDatabase)
{
    fs::create_directories(dir);
    const std::string path = (dir / "pv.db").string();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    const char* v1 = R"sql(
        CREATE TABLE devices (
            pv_id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, pubkey TEXT NOT NULL,
            hardware_id TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', platform TEXT NOT NULL DEFAULT '',
            os_version TEXT NOT NULL DEFAULT '', app_version TEXT NOT NULL DEFAULT '',
            accepts_incoming INTEGER NOT NULL DEFAULT 1, trusted_opt_in INTEGER NOT NULL DEFAULT 0, account_id TEXT,
            created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL) WITHOUT ROWID;
        INSERT INTO devices (pv_id, token_hash, pubkey, created_at, last_seen) VALUES ('123456782', 'h', 'k', 1, 2);
        PRAGMA user_version = 1;)sql";
    ASSERT_EQ(sqlite3_exec(raw, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    SqliteDatabase db(path);
    EXPECT_EQ(db.userVersion(), SqliteDatabase::schemaVersion());
    SqliteDeviceStore store(db);
    const auto d = store.findByTokenHash("h");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pvId, "123456782");
    EXPECT_EQ(d->fingerprint, "");
    EXPECT_FALSE(d->linkedAt);
}

}  // namespace
}  // namespace pv::server
