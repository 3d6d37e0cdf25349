/*
 * Checks the local store, which keeps secrets in a credential store and everything else as JSON in
 * a preferences file. When a credential-store write fails, the secret lands in a
 * "fallback."-prefixed preference entry as protected text. Loads turn to that entry when a read
 * fails, or hangs for four seconds. The fixture pairs a real preferences file and key file in a
 * temporary folder with a fake credential store that can work, fail or hang. restart() rebuilds
 * the store from those files to model the next program start.
 */
#include "app/services/store/local_store.h"

#include "app/engine/file_preferences.h"
#include "app/services/store/key_file_data_protection.h"
#include "app/engine/manual_clock.h"
#include "app/util/base64.h"
#include "tests/support/engine/debug_log_capture.h"
#include "tests/support/engine/fake_data_protection.h"
#include "tests/support/engine/fake_preferences.h"
#include "tests/support/engine/fake_secure_storage.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QTemporaryDir>

#include <fstream>

namespace pv {
namespace {

using namespace std::chrono_literals;
using Mode = FakeSecureStorage::Mode;

// Blocks on the task with QCoro::waitFor and returns its value.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// QCoro::waitFor does not pass exceptions on: catch inside.
QCoro::Task<bool> throwsPreferencesError(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const PreferencesError&) {
        co_return true;
    }
    co_return false;
}

ConnectionLogEntry logEntry(int n)
{
    // Seconds wrap at 60, but the number string 100000000 + n keeps every entry distinct; entries
    // 0 and 60 differ only there.
    return {DateTime::local({2026, 1, 15, 10, 0, n % 60}), "request", std::to_string(100000000 + n), ""};
}

// A real preferences file and key file in a temporary folder; the credential store is the fake.
class LocalStoreTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()); }
    std::string preferencesText() const
    {
        // Reads the whole preferences file as text, so tests can check what reaches disk, such as
        // no secret in the clear.
        std::ifstream in(FilePreferences::fileIn(folder()));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The next start of the program: everything read again from the files.
    void restart()
    {
        // The store goes first because it was built on the prefs and protection objects replaced
        // next; secure and clock persist across the restart.
        store.reset();
        prefs = std::make_unique<FilePreferences>(FilePreferences::fileIn(folder()));
        protection = std::make_unique<KeyFileDataProtection>(KeyFileDataProtection::fileIn(folder()));
        store = std::make_unique<LocalStore>(*prefs, secure, *protection, clock);
    }

    QTemporaryDir dir;
    ManualClock clock{DateTime::utc({2026, 1, 15, 10, 0, 0})};
    FakeSecureStorage secure{clock};
    std::unique_ptr<FilePreferences> prefs;
    std::unique_ptr<KeyFileDataProtection> protection;
    std::unique_ptr<LocalStore> store;
    DebugLogCapture capture;
    std::vector<std::string>& log = capture.lines;

    void SetUp() override { restart(); }
};

TEST_F(LocalStoreTest, SecretsGoToTheCredentialStoreUnderTheirKeys)
{
    run(store->saveAuthTokens("access-1", "refresh-1"));
    run(store->saveDeviceToken("device-1"));
    run(store->saveDeviceKeyPair({Bytes(32, 1), Bytes(32, 2)}));
    run(store->savePermanentPasswordHash(std::string(64, 'a')));
    run(store->saveRemotePassword("123456782", "Pw2xyz"));

    const std::map<std::string, std::string> expected = {
        {"pv.auth.access", "access-1"},
        {"pv.auth.refresh", "refresh-1"},
        {"pv.device.token", "device-1"},
        {"pv.device.private_key", base64::encode(Bytes(32, 1))},
        {"pv.device.public_key", base64::encode(Bytes(32, 2))},
        {"pv.security.permanent_password_hash", std::string(64, 'a')},
        {"pv.remote.password.123456782", "Pw2xyz"},
    };
    EXPECT_EQ(secure.entries(), expected);
    // Calls are recorded in order: access before refresh, and index 3 shows the private key
    // written before the public one.
    EXPECT_EQ(secure.calls()[0], "write pv.auth.access");
    EXPECT_EQ(secure.calls()[1], "write pv.auth.refresh");
    EXPECT_EQ(secure.calls()[3], "write pv.device.private_key");
    EXPECT_EQ(preferencesText(), "");  // nothing of them in the preferences

    EXPECT_EQ(run(store->loadAccessToken()), "access-1");
    EXPECT_EQ(run(store->loadRemotePassword("123456782")), "Pw2xyz");
    EXPECT_EQ(run(store->loadRemotePassword("999999999")), std::nullopt);
    const auto pair = run(store->loadDeviceKeyPair());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->privateKey, Bytes(32, 1));
    EXPECT_EQ(pair->publicKey, Bytes(32, 2));

    // None deletes.
    run(store->saveAuthTokens(std::nullopt, "refresh-2"));
    run(store->savePermanentPasswordHash(std::nullopt));
    run(store->saveRemotePassword("123456782", std::nullopt));
    EXPECT_EQ(run(store->loadAccessToken()), std::nullopt);
    EXPECT_EQ(run(store->loadRefreshToken()), "refresh-2");
    EXPECT_FALSE(secure.entries().contains("pv.security.permanent_password_hash"));
    EXPECT_FALSE(secure.entries().contains("pv.remote.password.123456782"));
    // Successful credential-store calls log nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(LocalStoreTest, WithAFailingCredentialStoreSecretsLiveInProtectedFallbackEntriesUntilSignOut)
{
    secure.setMode(Mode::Fail);
    run(store->saveAuthTokens("access-secret", "refresh-secret"));

    // One failure line per secret written: two tokens, two lines.
    EXPECT_EQ(log, (std::vector<std::string>{"secure storage write failed: the keyring is locked (fake)",
                                             "secure storage write failed: the keyring is locked (fake)"}));
    const std::string text = preferencesText();
    EXPECT_NE(text.find("\"fallback.pv.auth.access\": \"pvprot1:"), std::string::npos) << text;
    EXPECT_NE(text.find("\"fallback.pv.auth.refresh\": \"pvprot1:"), std::string::npos) << text;
    // Both token values contain "secret", so its absence shows neither reached the file as plain
    // text.
    EXPECT_EQ(text.find("secret"), std::string::npos) << "a secret in the clear";

    restart();  // next start, the credential store still failing
    log.clear();
    EXPECT_EQ(run(store->loadAccessToken()), "access-secret");
    EXPECT_EQ(run(store->loadRefreshToken()), "refresh-secret");
    // Two failed reads, two log lines, yet both values still open from the fallback entries
    // written before the restart, because the key file persisted.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "secure storage read failed: the keyring is locked (fake)");

    // Sign-out removes the fallback entries even though the credential store still refuses.
    run(store->saveAuthTokens(std::nullopt, std::nullopt));  // sign-out, still failing
    EXPECT_FALSE(prefs->contains("fallback.pv.auth.access"));
    EXPECT_FALSE(prefs->contains("fallback.pv.auth.refresh"));
    EXPECT_EQ(run(store->loadAccessToken()), std::nullopt);
    for (const auto& line : log) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(LocalStoreTest, AnOlderFallbackValueNeverComesBackOnceTheStoreWorksAgain)
{
    secure.setMode(Mode::Fail);
    run(store->saveDeviceToken("old-token"));
    run(store->saveRemotePassword("123456782", "old-password"));
    ASSERT_TRUE(prefs->contains("fallback.pv.device.token"));

    secure.setMode(Mode::Work);
    // Once writes work, a deletion or a new value also clears the matching fallback entry.
    run(store->saveDeviceToken(std::nullopt));                    // deleted once the store works
    run(store->saveRemotePassword("123456782", "new-password"));  // replaced once the store works
    EXPECT_FALSE(prefs->contains("fallback.pv.device.token"));
    EXPECT_FALSE(prefs->contains("fallback.pv.remote.password.123456782"));
    EXPECT_EQ(run(store->loadDeviceToken()), std::nullopt);
    EXPECT_EQ(run(store->loadRemotePassword("123456782")), "new-password");

    // With reads failing, a load would consult the fallback, but the entries are gone, so both
    // read as nullopt.
    secure.setReadMode(Mode::Fail);  // even when reads fail later, the old value is gone
    EXPECT_EQ(run(store->loadDeviceToken()), std::nullopt);
    EXPECT_EQ(run(store->loadRemotePassword("123456782")), std::nullopt);
}

TEST_F(LocalStoreTest, AHangingReadIsAbandonedAfterFourSecondsForTheFallback)
{
    // Writes fail so the token exists only as a fallback entry; then reads hang.
    secure.setWriteMode(Mode::Fail);
    run(store->saveDeviceToken("fallback-token"));
    secure.setReadMode(Mode::Hang);
    log.clear();

    auto read = store->loadDeviceToken();
    // At 3999 ms the read is still pending; the next millisecond reaches the four-second limit and
    // resolves it from the fallback.
    clock.advance(3999ms);
    EXPECT_FALSE(read.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(read.isReady());
    EXPECT_EQ(QCoro::waitFor(read), "fallback-token");
    EXPECT_EQ(log, std::vector<std::string>{"secure storage read failed: timed out"});

    secure.releaseHungCalls();  // a late answer changes nothing
    QCoreApplication::processEvents();
}

TEST_F(LocalStoreTest, FallbackEntriesFromAnEarlierVersionOrAlteredOnesAreHandled)
{
    secure.setReadMode(Mode::Fail);
    // A fallback entry without the protection prefix is taken as plain text.
    prefs->setString("fallback.pv.auth.refresh", "plain-legacy-token");
    EXPECT_EQ(run(store->loadRefreshToken()), "plain-legacy-token");

    secure.setWriteMode(Mode::Fail);
    run(store->saveAuthTokens("access", std::nullopt));
    std::string sealed = *prefs->getString("fallback.pv.auth.access");
    // Index 20 is past the 8-character prefix, so swapping that character corrupts the sealed
    // body.
    sealed[20] = sealed[20] == 'A' ? 'B' : 'A';
    prefs->setString("fallback.pv.auth.access", sealed);
    log.clear();
    EXPECT_EQ(run(store->loadAccessToken()), std::nullopt);
    // Two lines, the failed read then the fallback that does not open; the load returns nullopt,
    // not altered text.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "secure storage fallback failed: the entry of pv.auth.access does not open");
}

TEST_F(LocalStoreTest, AKeyPairLoadsOnlyWithBothHalvesReadable)
{
    const std::string key = base64::encode(Bytes(32, 7));
    // Each case leaves one half missing or unusable; Base64 that does not decode or a 31-byte half
    // counts the same as an absent one.
    const std::vector<std::pair<const char*, std::map<std::string, std::string>>> cases = {
        {"private half only", {{"pv.device.private_key", key}}},
        {"public half only", {{"pv.device.public_key", key}}},
        {"private half not Base64", {{"pv.device.private_key", "%%"}, {"pv.device.public_key", key}}},
        {"public half too short",
         {{"pv.device.private_key", key}, {"pv.device.public_key", base64::encode(Bytes(31, 7))}}},
    };
    for (const auto& [what, entries] : cases) {
        // Replaces the fake's entries directly, bypassing the store.
        secure.entries() = entries;
        EXPECT_EQ(run(store->loadDeviceKeyPair()), std::nullopt) << what;
    }
}

TEST_F(LocalStoreTest, RecordsRoundTripThroughThePreferences)
{
    AppSettings settings;
    settings.displayName = "Atelier";
    settings.blockList = {"123456782"};
    Contact contact;
    contact.id = "c1";
    contact.pvId = "123456782";
    contact.name = "Marie";
    contact.tags = {"famille"};
    SessionRecord record;
    record.id = "s1";
    record.remotePvId = "123456782";
    record.startedAt = DateTime::local({2026, 1, 14, 9, 30, 0});
    record.durationS = 95;
    Account account{"u1", "marie@example.org", "Marie", true, "en"};

    run(store->saveSettings(settings));
    run(store->saveContacts({contact}));
    run(store->saveDeletedContacts({{"987654324", "srv-9"}}));
    run(store->saveHistory({record}));
    run(store->saveAccount(account));
    run(store->savePvId("123456782"));
    run(store->setFailedAttempts(3));
    // Everything must come back after a restart, read from the preferences file.
    restart();

    EXPECT_EQ(run(store->loadSettings()), settings);
    EXPECT_EQ(run(store->loadContacts()), std::vector<Contact>{contact});
    EXPECT_EQ(run(store->loadDeletedContacts()), (std::map<std::string, std::string>{{"987654324", "srv-9"}}));
    EXPECT_EQ(run(store->loadHistory()), std::vector<SessionRecord>{record});
    EXPECT_EQ(run(store->loadAccount()), account);
    EXPECT_EQ(run(store->loadPvId()), "123456782");
    EXPECT_EQ(run(store->failedAttempts()), 3);
    EXPECT_EQ(prefs->getInt("pv.security.failed_attempts"), 3);  // an integer, not text

    run(store->saveAccount(std::nullopt));  // signed out: the key goes
    EXPECT_FALSE(prefs->contains("pv.account"));
    EXPECT_EQ(run(store->loadAccount()), std::nullopt);
}

TEST_F(LocalStoreTest, NothingStoredReadsAsTheDefaults)
{
    EXPECT_EQ(run(store->loadSettings()), AppSettings{});
    EXPECT_TRUE(run(store->loadContacts()).empty());
    EXPECT_TRUE(run(store->loadDeletedContacts()).empty());
    EXPECT_TRUE(run(store->loadHistory()).empty());
    EXPECT_EQ(run(store->loadAccount()), std::nullopt);
    EXPECT_EQ(run(store->loadPvId()), std::nullopt);
    EXPECT_EQ(run(store->failedAttempts()), 0);
    EXPECT_TRUE(run(store->loadConnectionLog()).empty());
    EXPECT_EQ(run(store->loadDeviceKeyPair()), std::nullopt);
}

TEST_F(LocalStoreTest, UnreadableDataUnderAnyKeyReadsAsTheDefaultAndStaysStored)
{
    // Each case puts malformed JSON or a value of the wrong shape under one key. The loop then
    // runs every loader, not just the one for that key, so bad data under one key cannot disturb
    // the others.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"pv.settings", "not json"},
        {"pv.settings", "[1, 2]"},
        {"pv.settings", "{\"locale\": 5}"},
        {"pv.contacts", "{\"id\": \"c1\"}"},
        {"pv.contacts", "[{\"id\": \"c1\", \"pv_id\": \"123456782\"}, {\"name\": [1]}]"},
        {"pv.history", "[1]"},
        {"pv.history", "[{\"id\": \"s1\"}, null]"},
        {"pv.history", "[{\"id\": \"s1\"}"},
        {"pv.connection_log", "[{\"event\": 3}]"},
        {"pv.contacts.deleted", "[\"123456782\"]"},
        {"pv.account", "\"u1\""},
        {"pv.account", "{\"email\": false}"},
    };
    for (const auto& [key, text] : cases) {
        prefs->setString(key, text);
        EXPECT_EQ(run(store->loadSettings()), AppSettings{}) << key << " " << text;
        EXPECT_TRUE(run(store->loadContacts()).empty()) << key << " " << text;
        EXPECT_TRUE(run(store->loadHistory()).empty()) << key << " " << text;
        EXPECT_TRUE(run(store->loadConnectionLog()).empty()) << key << " " << text;
        EXPECT_TRUE(run(store->loadDeletedContacts()).empty()) << key << " " << text;
        EXPECT_EQ(run(store->loadAccount()), std::nullopt) << key << " " << text;
        EXPECT_EQ(prefs->getString(key), text) << "the stored text stays until the next save";
        prefs->remove(key);
    }
    prefs->setString("pv.security.failed_attempts", "3");  // text where an integer belongs
    EXPECT_EQ(run(store->failedAttempts()), 0);
    EXPECT_TRUE(log.empty());  // silently
}

TEST_F(LocalStoreTest, TheConnectionLogKeepsTheLast500EntriesInCallOrder)
{
    // 500 entries is the cap, so the next append must drop the oldest.
    Json full = Json::array();
    for (int i = 0; i < 500; ++i) full.push_back(logEntry(i).toJson());
    prefs->setString("pv.connection_log", full.dump());

    run(store->appendConnectionLog(logEntry(500)));
    auto entries = run(store->loadConnectionLog());
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front(), logEntry(1));  // the oldest went
    EXPECT_EQ(entries.back(), logEntry(500));

    // Three appends requested at once, none awaited before the next starts.
    prefs->remove("pv.connection_log");
    // None of the three appends is awaited before the next starts; all three entries must survive
    // in call order, so no append overwrites another's update.
    auto a = store->appendConnectionLog(logEntry(1));
    auto b = store->appendConnectionLog(logEntry(2));
    auto c = store->appendConnectionLog(logEntry(3));
    QCoro::waitFor(a);
    QCoro::waitFor(b);
    QCoro::waitFor(c);
    EXPECT_EQ(run(store->loadConnectionLog()),
              (std::vector<ConnectionLogEntry>{logEntry(1), logEntry(2), logEntry(3)}));
}

TEST_F(LocalStoreTest, TheMachineIdentifierIsMadeOnceFromTheClock)
{
    const std::string first = run(store->machineId());
    // 8 bytes of the time in microseconds shifted right by 0..7 bits, URL-safe Base64, then the time in base 36.
    EXPECT_EQ(first, "AAAAAIBAoNA=hevcgbwn40");
    // The identifier is stored at creation, which is what keeps it across later calls and the
    // restart below.
    EXPECT_EQ(prefs->getString("pv.machine_id"), first);

    clock.advance(1h);
    EXPECT_EQ(run(store->machineId()), first);  // not generated again
    restart();
    EXPECT_EQ(run(store->machineId()), first);
}

TEST(LocalStore, PreferencesWriteFailuresReachTheCallerSecureStoreFailuresNever)
{
    ManualClock clock;
    FakePreferences prefs;
    FakeSecureStorage secure(clock);
    FakeDataProtection protection;
    LocalStore store(prefs, secure, protection, clock);
    DebugLogCapture quiet;

    // Each save backed by the preferences passes PreferencesError on to the caller.
    prefs.failWrites(true);
    EXPECT_TRUE(QCoro::waitFor(throwsPreferencesError(store.saveSettings(AppSettings{}))));
    EXPECT_TRUE(QCoro::waitFor(throwsPreferencesError(store.appendConnectionLog(logEntry(1)))));
    EXPECT_TRUE(QCoro::waitFor(throwsPreferencesError(store.savePvId("123456782"))));
    EXPECT_TRUE(QCoro::waitFor(throwsPreferencesError(store.setFailedAttempts(1))));

    prefs.failWrites(false);
    secure.setMode(FakeSecureStorage::Mode::Fail);
    // A failing credential store is absorbed; the fake protection's "fakeprot:" prefix shows the
    // fallback holds the protected form, and it reads back as the plain token.
    EXPECT_FALSE(QCoro::waitFor(throwsPreferencesError(store.saveDeviceToken("t"))));
    EXPECT_EQ(prefs.getString("fallback.pv.device.token"), "fakeprot:t");
    EXPECT_EQ(QCoro::waitFor(store.loadDeviceToken()), "t");
}

}  // namespace
}  // namespace pv
