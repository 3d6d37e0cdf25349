// The account service client against the real peraview-server: an account followed across two
// installations, two-factor sign-in with a code computed from the shown secret, and an access token
// that expires during use.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>

#include "app/engine/manual_clock.h"
#include "app/services/account/api_client.h"
#include "app/services/account/api_exception.h"
#include "app/services/config/app_config.h"
#include "app/services/store/local_store.h"
#include "server/accounts/totp.h"
#include "tests/server/integration/server_process.h"
#include "tests/support/engine/fake_data_protection.h"
#include "tests/support/engine/fake_preferences.h"
#include "tests/support/engine/fake_secure_storage.h"
#include "tests/support/run_task.h"

#include <ctime>
#include <filesystem>

namespace pv::test {
namespace {

// One installation: its own store and client.
struct Installation {
    // Members are built in declaration order, so clock exists before secure, and store exists
    // before api, which takes the store and network. init runs in the constructor, so each
    // installation is ready to call.
    Installation(const QUrl& url, const QSslConfiguration& tls) : api(store, network, url, tls) { runTask(api.init()); }
    ManualClock clock;
    FakePreferences prefs;
    FakeSecureStorage secure{clock};
    FakeDataProtection protection;
    LocalStore store{prefs, secure, protection, clock};
    QNetworkAccessManager network;
    ApiClient api;
};

// Decodes upper-case RFC 4648 Base32: characters outside the alphabet, such as the = padding, are
// skipped, and leftover bits short of a byte are dropped.
Bytes fromBase32(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    Bytes out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char ch : text) {
        const auto v = alphabet.find(ch);
        if (v == std::string::npos) continue;
        buffer = (buffer << 5) | static_cast<unsigned>(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            // Each full byte is the top eight pending bits. For "ME" the values 12 and 4 give
            // buffer 388 with 10 bits, so one byte 388 >> 2 = 97 comes out with 2 bits left. Only
            // low bits are ever read, so buffer's unsigned wraparound on long input does not
            // change the result.
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// The code of the step `offset` away from now: the service takes one step of skew either way and
// each step once, so successive sign-ins use successive steps.
std::string codeAt(const std::string& secret, int offset)
{
    const Bytes key = fromBase32(secret);
    // Uses the wall clock, not the installations' ManualClock, to pick the step the code is
    // computed for.
    return server::totp::code(ByteView(key.data(), key.size()), server::totp::stepAt(std::time(nullptr)) + offset);
}

class ApiClientServerTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> extra = {})
    {
        // Passes a certificate directory inside the temporary directory and small Argon2 memory
        // and iteration values; a caller's extra flags are appended after these.
        std::vector<std::string> args{"--dev-cert", (std::filesystem::path(dir.path().toStdString()) / "certs").string(),
                                      "--argon2-memory", "1024", "--argon2-iterations", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<server::ServerProcess>(dir.path().toStdString(), args);
        QString ws = QString::fromStdString(server->wsUrl());
        url = QUrl(ws.replace(QStringLiteral("wss://"), QStringLiteral("https://")).section(QLatin1Char('/'), 0, 2) +
                   QStringLiteral("/v1"));
        AppConfig config;
        config.caFile = QString::fromStdString(server->caFile());
        // TLS settings that trust the server's CA file are handed to every installation made
        // afterwards, so start must run before installation.
        tls = config.tlsConfiguration();
    }
    std::unique_ptr<Installation> installation() { return std::make_unique<Installation>(url, tls); }

    QTemporaryDir dir;
    std::unique_ptr<server::ServerProcess> server;
    QUrl url;
    QSslConfiguration tls;
};

TEST_F(ApiClientServerTest, AnAccountFollowsItsUserAndTwoFactorGuardsTheNextSignIn)
{
    start();
    auto first = installation();
    auto second = installation();
    const AuthResult created = runTask(first->api.registerAccount("ann@example.org", "correct horse", "fr", ""));
    ASSERT_TRUE(created.user);
    EXPECT_EQ(created.user->email, "ann@example.org");
    // The same address cannot be taken twice.
    try {
        runTask(second->api.registerAccount("ann@example.org", "another one", "en", ""));
        ADD_FAILURE() << "registered twice";
    } catch (const ApiException& e) {
        // A second registration of the same address is refused with status 409 and a non-empty
        // message.
        EXPECT_EQ(e.status(), 409);
        EXPECT_FALSE(e.message().empty());
    }

    ASSERT_TRUE(runTask(second->api.login("ann@example.org", "correct horse", std::nullopt)).user);
    Contact bob;
    bob.pvId = "123456782";
    bob.name = "Bob";
    // A contact made from the first installation is read back from the second, since both signed
    // in to the same account.
    const Contact stored = runTask(first->api.createContact(bob));
    EXPECT_FALSE(stored.id.empty());
    const auto seen = runTask(second->api.contacts());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pvId, "123456782");
    EXPECT_EQ(seen[0].name, "Bob");

    // Two-factor set up from the first installation with the code an authenticator would show.
    auto secret = runTask(first->api.totpSetup());
    ASSERT_FALSE(secret["secret"].empty());
    EXPECT_EQ(secret["otpauth_url"].rfind("otpauth://totp/", 0), 0u);
    // Confirming spends the previous step, leaving the current and next steps for the two later
    // uses.
    runTask(first->api.totpConfirm(codeAt(secret["secret"], -1)));
    EXPECT_TRUE(runTask(first->api.me()).totpEnabled);

    auto third = installation();
    const AuthResult asked = runTask(third->api.login("ann@example.org", "correct horse", std::nullopt));
    // A correct password alone only asks for the code; no token is held or stored.
    EXPECT_TRUE(asked.needTotp);
    EXPECT_FALSE(third->api.hasAccessToken());
    EXPECT_EQ(runTask(third->store.loadAccessToken()), std::nullopt);
    const AuthResult in = runTask(third->api.login("ann@example.org", "correct horse", codeAt(secret["secret"], 0)));
    ASSERT_TRUE(in.user);
    EXPECT_TRUE(in.user->totpEnabled);

    // A password change that signs out the others: the second installation is refused afterwards.
    runTask(first->api.changePassword("correct horse", "battery staple", true, codeAt(secret["secret"], 1)));
    // After the password change that signs out other sessions, the second installation's next call
    // fails and its access token is dropped.
    EXPECT_THROW(runTask(second->api.contacts()), ApiException);
    EXPECT_FALSE(second->api.hasAccessToken());
}

TEST_F(ApiClientServerTest, AnExpiredAccessTokenIsRefreshedDuringUse)
{
    // Access tokens live one second on this server.
    start({"--access-ttl", "1"});
    auto one = installation();
    ASSERT_TRUE(runTask(one->api.registerAccount("cy@example.org", "correct horse", "en", "")).user);
    const auto firstRefresh = one->api.refreshTokenForTests();
    // Sleeps past two seconds so the token has expired before the next call.
    QThread::msleep(2100);
    Contact c;
    c.pvId = "987654324";
    EXPECT_NO_THROW(runTask(one->api.createContact(c)));
    EXPECT_TRUE(one->api.hasAccessToken());
    // The refresh also hands out a new refresh token.
    EXPECT_NE(one->api.refreshTokenForTests(), firstRefresh);
    EXPECT_EQ(runTask(one->api.contacts()).size(), 1u);
}

}  // namespace
}  // namespace pv::test
