// The store contracts, run against the embedded SQLite database and a real PostgreSQL (a
// throwaway cluster of the test support): both back-ends must behave alike.
#include "server/store/account_store.h"
#include "server/store/contact_store.h"
#include "server/store/device_store.h"
#include "server/store/history_store.h"
#include "server/store/pg_stores.h"
#include "server/store/sqlite_stores.h"
#include "server/store/telemetry_store.h"
#include "server/store/token_store.h"
#include "tests/server/support/postgres_cluster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pv::server {
namespace {

DeviceRecord device(const std::string& id, const std::string& hardwareId = "")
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

AccountRecord account(const std::string& id, const std::optional<std::string>& email)
{
    AccountRecord a;
    a.id = id;
    a.email = email;
    a.passwordHash = "$argon2id$x";
    a.displayName = "Ann";
    a.createdAt = 10;
    return a;
}

AuthSession session(const std::string& id, const std::string& accountId, const std::string& tag, std::int64_t expires)
{
    return AuthSession{id, accountId, "access-" + tag, "refresh-" + tag, expires / 2, expires, 1};
}

Contact contact(const std::string& id, const std::string& name)
{
    Contact c;
    c.id = id;
    c.pvId = "123456782";
    c.name = name;
    c.tags = {"work"};
    return c;
}

SessionRecord record(const std::string& id, std::int64_t startedSeconds)
{
    SessionRecord r;
    r.id = id;
    r.remotePvId = "123456782";
    r.remoteName = "Bob";
    r.startedAt = DateTime::fromMicrosecondsSinceEpoch(startedSeconds * 1'000'000, true);
    r.durationS = 5;
    return r;
}

std::unique_ptr<StoreBackend> openBackend(const std::string& kind, int poolSize = 4)
{
    if (kind == "sqlite") return std::make_unique<SqliteStores>(":memory:");
    return std::make_unique<PgStores>(test::PostgresCluster::shared().createDatabase(), poolSize);
}

class StoreSuite : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        backend = openBackend(GetParam());
        stores.emplace(backend->all());
    }

    std::unique_ptr<StoreBackend> backend;
    std::optional<Stores> stores;
    DeviceStore& devices() { return stores->devices; }
    AccountStore& accounts() { return stores->accounts; }
    TokenStore& tokens() { return stores->tokens; }
};

TEST_P(StoreSuite, DevicesInsertFindUpdateAndKeepTheirIds)
{
    auto& s = devices();
    ASSERT_EQ(s.insert(device("111111118", "hw-a")), DeviceStore::InsertResult::inserted);
    EXPECT_EQ(s.insert(device("111111118", "hw-b")), DeviceStore::InsertResult::idTaken);
    EXPECT_EQ(s.insert(device("222222226", "hw-a")), DeviceStore::InsertResult::hardwareIdTaken);
    // An empty hardware ID is shared by any number of devices and never found.
    EXPECT_EQ(s.insert(device("333333334")), DeviceStore::InsertResult::inserted);
    EXPECT_EQ(s.insert(device("444444442")), DeviceStore::InsertResult::inserted);
    EXPECT_FALSE(s.findByHardwareId(""));
    EXPECT_EQ(s.deviceCount(), 3);

    EXPECT_EQ(s.findByHardwareId("hw-a")->pvId, "111111118");
    EXPECT_EQ(s.findByTokenHash("hash-111111118")->pvId, "111111118");
    EXPECT_FALSE(s.findById("999999999"));

    DeviceRecord changed = *s.findById("333333334");
    changed.tokenHash = "new-hash";
    changed.acceptsIncoming = false;
    changed.trustedOptIn = true;
    s.update(changed);
    EXPECT_EQ(*s.findById("333333334"), changed);
    EXPECT_FALSE(s.findByTokenHash("hash-333333334"));
    EXPECT_THROW(s.update(device("555555550")), std::runtime_error);

    s.setLastSeen("333333334", 99);
    s.setTrustedOptIn("333333334", false);
    EXPECT_EQ(s.findById("333333334")->lastSeen, 99);
    EXPECT_FALSE(s.findById("333333334")->trustedOptIn);
    s.flush();
}

// A link is made only to a free device, survives registrations, and goes with unlink().
TEST_P(StoreSuite, DevicesLinkToOneAccountOnly)
{
    auto& s = devices();
    ASSERT_EQ(s.insert(device("111111118")), DeviceStore::InsertResult::inserted);
    EXPECT_TRUE(s.link("111111118", "acct-a", "ab12", 50));
    EXPECT_TRUE(s.link("111111118", "acct-a", "ab12", 60));
    EXPECT_FALSE(s.link("111111118", "acct-b", "", 70));
    EXPECT_FALSE(s.link("999999999", "acct-a", "", 70));

    DeviceRecord registration = device("111111118");  // as a registration sees it: no account
    registration.trustedOptIn = true;
    s.update(registration);
    const auto linked = s.findById("111111118");
    EXPECT_EQ(linked->accountId, "acct-a");
    EXPECT_EQ(linked->fingerprint, "ab12");
    EXPECT_EQ(linked->linkedAt, 50);
    ASSERT_EQ(s.findByAccount("acct-a").size(), 1u);

    s.unlink("111111118");
    EXPECT_FALSE(s.findById("111111118")->accountId);
    EXPECT_TRUE(s.findByAccount("acct-a").empty());
    EXPECT_TRUE(s.link("111111118", "acct-b", "", 80));
}

TEST_P(StoreSuite, AccountsKeepEmailsUniqueAndTwoFactorCodesSpentOnce)
{
    auto& s = accounts();
    ASSERT_TRUE(s.insert(account("a1", "ann@example.test")));
    EXPECT_FALSE(s.insert(account("a2", "ann@example.test")));
    EXPECT_TRUE(s.insert(account("a3", std::nullopt)));
    EXPECT_TRUE(s.insert(account("a4", std::nullopt)));  // many accounts without an e-mail
    // The identity goes in with its account, or not at all.
    EXPECT_FALSE(s.insertWithIdentity(account("a5", "ann@example.test"), "https://issuer", "sub-1"));
    EXPECT_FALSE(s.findByIdentity("https://issuer", "sub-1"));
    ASSERT_TRUE(s.insertWithIdentity(account("a6", "bo@example.test"), "https://issuer", "sub-1"));
    EXPECT_EQ(s.findByIdentity("https://issuer", "sub-1")->id, "a6");
    EXPECT_EQ(s.findByEmail("ann@example.test")->id, "a1");
    EXPECT_EQ(s.accountCount(), 4);

    s.setPasswordHash("a1", "$argon2id$y");
    s.setLists("a1", {"111111118"}, {"222222226", "333333334"});
    s.setTotpPending("a1", std::string("sealed"));
    s.enableTotp("a1", 100);
    AccountRecord a = *s.findById("a1");
    EXPECT_EQ(a.passwordHash, "$argon2id$y");
    EXPECT_EQ(a.allowList, std::vector<std::string>{"111111118"});
    EXPECT_EQ(a.blockList.size(), 2u);
    EXPECT_TRUE(a.totpEnabled);
    EXPECT_EQ(a.totpSecret, "sealed");
    EXPECT_FALSE(a.totpPending);
    EXPECT_FALSE(s.useTotpStep("a1", 100));  // the confirming code
    EXPECT_TRUE(s.useTotpStep("a1", 101));
    EXPECT_FALSE(s.useTotpStep("a1", 101));
    EXPECT_FALSE(s.useTotpStep("a1", 99));
}

TEST_P(StoreSuite, RemovingAnAccountTakesEverythingOfItAndUnlinksItsDevices)
{
    ASSERT_TRUE(accounts().insertWithIdentity(account("a1", "ann@example.test"), "iss", "sub"));
    ASSERT_TRUE(accounts().insert(account("a2", "bo@example.test")));
    tokens().insert(session("s1", "a1", "1", 1000));
    tokens().insert(session("s2", "a2", "2", 1000));
    stores->contacts.insert("a1", contact("c1", "Zoe"));
    stores->contacts.insert("a2", contact("c1", "Zoe"));
    stores->history.add("a1", record("r1", 100));
    ASSERT_EQ(devices().insert(device("111111118")), DeviceStore::InsertResult::inserted);
    ASSERT_TRUE(devices().link("111111118", "a1", "", 5));

    accounts().remove("a1");
    EXPECT_FALSE(accounts().findById("a1"));
    EXPECT_FALSE(accounts().findByIdentity("iss", "sub"));
    EXPECT_FALSE(tokens().findByAccessHash("access-1"));
    EXPECT_EQ(stores->contacts.count("a1"), 0);
    EXPECT_EQ(stores->history.count("a1"), 0);
    EXPECT_FALSE(devices().findById("111111118")->accountId);
    // The other account keeps everything.
    EXPECT_TRUE(tokens().findByAccessHash("access-2"));
    EXPECT_EQ(stores->contacts.count("a2"), 1);
}

TEST_P(StoreSuite, RefreshTokensRotateAndAReusedOneRevokesItsFamily)
{
    ASSERT_TRUE(accounts().insert(account("a1", "ann@example.test")));
    tokens().insert(session("s1", "a1", "1", 1000));
    tokens().insert(session("s2", "a1", "x", 1000));

    AuthSession out;
    EXPECT_EQ(tokens().rotate("refresh-1", session("", "", "2", 2000), 10, &out), TokenStore::RotateOutcome::rotated);
    EXPECT_EQ(out.id, "s1");
    EXPECT_EQ(out.refreshHash, "refresh-2");
    EXPECT_EQ(out.refreshExpiresAt, 2000);
    EXPECT_EQ(tokens().findByAccessHash("access-2")->id, "s1");
    EXPECT_FALSE(tokens().findByAccessHash("access-1"));
    EXPECT_EQ(tokens().rotate("nobody", session("", "", "3", 2000), 10, nullptr), TokenStore::RotateOutcome::unknown);

    EXPECT_EQ(tokens().rotate("refresh-1", session("", "", "3", 2000), 20, nullptr), TokenStore::RotateOutcome::reused);
    EXPECT_FALSE(tokens().findByAccessHash("access-2"));
    EXPECT_EQ(tokens().rotate("refresh-2", session("", "", "4", 2000), 20, nullptr),
              TokenStore::RotateOutcome::unknown);
    EXPECT_TRUE(tokens().findByAccessHash("access-x"));  // another family

    EXPECT_EQ(tokens().rotate("refresh-x", session("", "", "5", 3000), 1000, nullptr),
              TokenStore::RotateOutcome::expired);
    EXPECT_FALSE(tokens().findByAccessHash("access-x"));
}

TEST_P(StoreSuite, SessionsAreReplacedSignedOutAndExpired)
{
    ASSERT_TRUE(accounts().insert(account("a1", "ann@example.test")));
    tokens().insert(session("s1", "a1", "1", 1000));
    tokens().insert(session("s2", "a1", "2", 1000));
    tokens().insert(session("s3", "a1", "3", 50));

    tokens().replaceTokens(session("s1", "a1", "1b", 1500));
    EXPECT_EQ(tokens().findByAccessHash("access-1b")->refreshExpiresAt, 1500);
    EXPECT_EQ(tokens().rotate("refresh-1", session("", "", "9", 2000), 10, nullptr), TokenStore::RotateOutcome::reused);

    tokens().insert(session("s4", "a1", "4", 1000));
    EXPECT_EQ(tokens().removeExpired(100), 1);  // s3
    tokens().removeOthers("a1", "s4");
    EXPECT_FALSE(tokens().findByAccessHash("access-2"));
    EXPECT_TRUE(tokens().findByAccessHash("access-4"));
    tokens().remove("s4");
    EXPECT_FALSE(tokens().findByAccessHash("access-4"));
}

TEST_P(StoreSuite, ContactsAndHistoryKeepTheirOrder)
{
    ASSERT_TRUE(accounts().insert(account("a1", "ann@example.test")));
    auto& contacts = stores->contacts;
    contacts.insert("a1", contact("c2", "bob"));
    contacts.insert("a1", contact("c1", "Zoe"));
    contacts.insert("a1", contact("c3", "Bob"));
    contacts.insert("a1", contact("c4", "alice"));
    std::vector<std::string> ids;
    for (const Contact& c : contacts.list("a1")) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c4", "c2", "c3", "c1"}));

    Contact renamed = contact("c1", "Aaron");
    EXPECT_TRUE(contacts.update("a1", renamed));
    EXPECT_EQ(contacts.list("a1").front(), renamed);
    EXPECT_FALSE(contacts.update("a1", contact("nope", "x")));
    EXPECT_TRUE(contacts.remove("a1", "c1"));
    EXPECT_FALSE(contacts.remove("a1", "c1"));
    EXPECT_EQ(contacts.count("a1"), 3);

    auto& history = stores->history;
    history.add("a1", record("r1", 100));
    history.add("a1", record("r2", 300));
    history.add("a1", record("r3", 200));
    SessionRecord again = record("r1", 400);
    history.add("a1", again);  // sent twice: kept as it was
    const auto list = history.list("a1");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "r2");
    EXPECT_EQ(list[1].id, "r3");
    EXPECT_EQ(list[2].id, "r1");
    EXPECT_EQ(list[2].startedAt.microsecondsSinceEpoch(), 100'000'000);
}

TEST_P(StoreSuite, TelemetryIsSummedPerPlatformWithACapOnNewEvents)
{
    auto& t = stores->telemetry;
    t.add("2026-01-01", "linux", {{"a", 1}, {"b", 2}}, 3);
    t.add("2026-01-02", "linux", {{"a", 5}}, 3);
    t.add("2026-01-01", "linux", {{"a", 1}, {"c", 1}, {"d", 7}}, 3);  // "d" is a fourth event that day
    t.add("2026-01-01", "windows", {{"a", 4}}, 3);
    EXPECT_EQ(t.totals(), (std::vector<TelemetryStore::Total>{
                              {"linux", "a", 7}, {"linux", "b", 2}, {"linux", "c", 1}, {"windows", "a", 4}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreSuite, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Nodes that start together migrate once; a database from a newer server is refused.
TEST(PgDatabaseTest, MigratesOnceWhenNodesStartTogetherAndRefusesANewerSchema)
{
    const std::string url = test::PostgresCluster::shared().createDatabase();
    std::vector<std::thread> nodes;
    std::atomic<int> failures{0};
    for (int i = 0; i < 3; ++i)
        nodes.emplace_back([&] {
            try {
                PgDatabase db(url, 1);
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : nodes) t.join();
    EXPECT_EQ(failures, 0);
    PgDatabase db(url, 1);
    EXPECT_EQ(db.storedVersion(), PgDatabase::schemaVersion());
    db.run([](PgConnection& c) { c.exec("INSERT INTO schema_version (version) VALUES (99)"); });
    EXPECT_THROW(PgDatabase(url, 1), std::runtime_error);
}

// More threads than connections: they take turns, and concurrent registrations of one machine
// end with exactly one device.
TEST(PgDatabaseTest, APoolSmallerThanItsThreadsServesThemAll)
{
    PgStores pg(test::PostgresCluster::shared().createDatabase(), 2);
    std::atomic<int> inserted{0}, taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            DeviceRecord d = device(std::to_string(100000000 + i), "same-machine");
            d.tokenHash += std::to_string(i);
            const auto result = pg.devices.insert(d);
            if (result == DeviceStore::InsertResult::inserted) ++inserted;
            if (result == DeviceStore::InsertResult::hardwareIdTaken) ++taken;
            for (int k = 0; k < 20; ++k) pg.devices.deviceCount();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(taken, 7);
}

TEST(StoreBackendTest, LogsPostgresUrlsWithoutTheirPassword)
{
    EXPECT_TRUE(isPostgresUrl("postgresql://db/pv"));
    EXPECT_TRUE(isPostgresUrl("postgres://db/pv"));
    EXPECT_FALSE(isPostgresUrl("/var/lib/peraview-server/peraview.db"));
    EXPECT_EQ(withoutPassword("postgresql://pv:s3cret@db.example:5432/pv"), "postgresql://pv:***@db.example:5432/pv");
    EXPECT_EQ(withoutPassword("postgresql://pv@db/pv?password=s3cret&sslmode=require"),
              "postgresql://pv@db/pv?password=***&sslmode=require");
    EXPECT_EQ(withoutPassword("postgresql://db/pv"), "postgresql://db/pv");
}

}  // namespace
}  // namespace pv::server
