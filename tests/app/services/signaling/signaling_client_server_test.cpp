// The signaling client against the real peraview-server on 127.0.0.1.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "app/engine/clock.h"
#include "app/protocol/error_message.h"
#include "app/protocol/presence_message.h"
#include "app/services/config/app_config.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/signaling/signaling_client.h"
#include "tests/server/integration/server_process.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <csignal>
#include <memory>

namespace pv {
namespace {

using test::runTask;
using test::waitUntil;

// Builds the registration sent on connect. Only TheSameMachineKeepsItsIdWithoutToken passes a
// non-empty hardware ID, reusing it to get the same ID back under new keys.
RegisterMessage registrationFor(const DeviceKeyPair& keys, const std::string& hardwareId)
{
    RegisterMessage r;
    r.pubkey = keys.publicKeyBase64();
    r.device = {"test-pc", "linux", "12", "0.1"};
    r.hardwareId = hardwareId;
    return r;
}

class SignalingClientServerTest : public ::testing::Test {
protected:
    // Launches the server process with the temporary folder as its working place. The placeholder
    // argument "certs" becomes an absolute path inside that folder, so a restart with the same
    // arguments finds the same certificates and, as the restart test relies on, the same database.
    void start(std::vector<std::string> args = {"--dev-cert", "certs"})
    {
        for (auto& a : args)
            if (a == "certs") a = (std::filesystem::path(dir.path().toStdString()) / "certs").string();
        server = std::make_unique<server::ServerProcess>(dir.path().toStdString(), args);
    }
    // The client trusts the CA file the server process wrote. Reconnect jitter is fixed at zero so
    // reconnect delays are exactly the back-off values.
    std::unique_ptr<SignalingClient> client()
    {
        AppConfig config;
        config.caFile = QString::fromStdString(server->caFile());
        auto c = std::make_unique<SignalingClient>(QUrl(QString::fromStdString(server->wsUrl())), Clock::system(),
                                                   config.tlsConfiguration());
        c->setJitterForTests([] { return 0; });
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<server::ServerProcess> server;
    CryptoService crypto;
};

TEST_F(SignalingClientServerTest, RegistersOverTlsAndKeepsItsIdAndTokenAcrossAServerRestart)
{
    start();
    ASSERT_TRUE(server->tls());
    const DeviceKeyPair keys = crypto.generateDeviceKeyPair();
    auto c = client();

    const RegisteredMessage first = runTask(c->connect(registrationFor(keys, "")));
    EXPECT_EQ(first.pvId.size(), 9u);
    EXPECT_FALSE(first.deviceToken.empty());
    EXPECT_EQ(c->status(), SignalingStatus::connected);

    // The server goes away and comes back on the same port with the same database: the client
    // reconnects by itself and presents the token it was given, so it keeps its ID.
    const std::string port = std::to_string(server->port());
    // SIGTERM lets the server shut down and exit with status 0; the client notices its socket
    // closing and reaches disconnected without being told.
    ASSERT_EQ(server->stop(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return c->status() == SignalingStatus::disconnected; }));
    // Listening on the old port is what lets the client's own reconnect reach the new process; the
    // longer wait leaves room for the back-off delay plus the server start-up.
    start({"--dev-cert", "certs", "--listen", "127.0.0.1:" + port});
    ASSERT_TRUE(waitUntil([&] { return c->status() == SignalingStatus::connected; }, 15000));
    EXPECT_EQ(c->lastRegistered()->pvId, first.pvId);
    EXPECT_EQ(c->lastRegistered()->deviceToken, first.deviceToken);
    runTask(c->close());
}

TEST_F(SignalingClientServerTest, PresenceOfAnotherDeviceFollowsItsConnection)
{
    start({"--plain"});
    auto watcher = client();
    auto other = client();
    runTask(watcher->connect(registrationFor(crypto.generateDeviceKeyPair(), "")));
    const RegisteredMessage otherId = runTask(other->connect(registrationFor(crypto.generateDeviceKeyPair(), "")));

    // Presence items the watcher receives, in arrival order: first the other device online, then
    // offline after it closes.
    std::vector<std::pair<std::string, bool>> seen;
    QObject::connect(watcher.get(), &SignalingClient::messageReceived,
                     [&](std::shared_ptr<const SignalingMessage> m) {
                         if (const auto* p = m->as<PresenceMessage>())
                             for (const auto& item : p->items) seen.emplace_back(item.pvId, item.online);
                     });
    // The handler is connected before subscribing so the first presence reply cannot be missed.
    watcher->subscribePresence({otherId.pvId});
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), std::make_pair(otherId.pvId, true));

    runTask(other->close());
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), std::make_pair(otherId.pvId, false));
}

TEST_F(SignalingClientServerTest, TheSameMachineKeepsItsIdWithoutToken)
{
    start({"--plain"});
    auto first = client();
    const RegisteredMessage a = runTask(first->connect(registrationFor(crypto.generateDeviceKeyPair(), "hw-1")));
    runTask(first->close());

    // A reinstall: new keys, no token, same hardware.
    auto second = client();
    // New keys and no token, so only the shared hardware ID can tie this registration to the first
    // ID; a new device token is still issued.
    const RegisteredMessage b = runTask(second->connect(registrationFor(crypto.generateDeviceKeyPair(), "hw-1")));
    EXPECT_EQ(b.pvId, a.pvId);
    EXPECT_NE(b.deviceToken, a.deviceToken);
}

TEST_F(SignalingClientServerTest, AnUntrustedCertificateIsRefused)
{
    start();
    // Built without the TLS configuration that client() adds, so the development certificate has
    // no trusted CA. The handshake fails and connect() throws ErrorMessage with code "closed"
    // instead of returning.
    SignalingClient c(QUrl(QString::fromStdString(server->wsUrl())), Clock::system());  // no CA given
    try {
        runTask(c.connect(registrationFor(crypto.generateDeviceKeyPair(), "")));
        FAIL() << "connected without trusting the certificate";
    } catch (const ErrorMessage& e) {
        EXPECT_EQ(e.code, "closed");
    }
    // The client is closed even after the failed connect, which cancels any reconnect it scheduled
    // before the test ends.
    runTask(c.close());
}

}  // namespace
}  // namespace pv
