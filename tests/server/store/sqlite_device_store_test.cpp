#include "server/store/sqlite_device_store.h"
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
        SqliteDeviceStore store(path);
        EXPECT_EQ(store.userVersionForTests(), SqliteDeviceStore::schemaVersion());
        DeviceRecord d = record("123456782", "hw");
        d.accountId = "acct";
        d.trustedOptIn = true;
        ASSERT_EQ(store.insert(d), DeviceStore::InsertResult::inserted);
        store.setLastSeen("123456782", 99);
        store.flush();
    }
    SqliteDeviceStore again(path);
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

TEST_F(SqliteDeviceStoreTest, InsertReportsTakenIdsAndHardwareIds)
{
    SqliteDeviceStore store(":memory:");
    ASSERT_EQ(store.insert(record("111111118", "hw-a")), DeviceStore::InsertResult::inserted);
    EXPECT_EQ(store.insert(record("111111118", "hw-b")), DeviceStore::InsertResult::idTaken);
    DeviceRecord other = record("222222226", "hw-a");
    EXPECT_EQ(store.insert(other), DeviceStore::InsertResult::hardwareIdTaken);
    // An empty hardware ID is shared by any number of devices and never found.
    EXPECT_EQ(store.insert(record("333333334")), DeviceStore::InsertResult::inserted);
    EXPECT_EQ(store.insert(record("444444442")), DeviceStore::InsertResult::inserted);
    EXPECT_FALSE(store.findByHardwareId(""));

    DeviceRecord changed = *store.findById("333333334");
    changed.tokenHash = "new-hash";
    changed.acceptsIncoming = false;
    store.update(changed);
    EXPECT_EQ(*store.findById("333333334"), changed);
    EXPECT_FALSE(store.findByTokenHash("hash-333333334"));
    EXPECT_THROW(store.update(record("555555550")), std::runtime_error);
}

TEST_F(SqliteDeviceStoreTest, RefusesADatabaseFromANewerServer)
{
    fs::create_directories(dir);
    const std::string path = (dir / "pv.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_THROW(SqliteDeviceStore store(path), std::runtime_error);
}

}  // namespace
}  // namespace pv::server
