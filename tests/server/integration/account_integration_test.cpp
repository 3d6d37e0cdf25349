// The account service of the real peraview-server binary, over TLS with its development
// certificate, on 127.0.0.1.
#include "server/accounts/totp.h"
#include "tests/server/integration/api_caller.h"
#include "tests/server/integration/server_process.h"
#include "tests/server/integration/static_https_server.h"
#include "tests/server/integration/ws_client.h"
#include "tests/server/support/test_issuer.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace pv::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Bytes fromBase32(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    Bytes out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        buffer = (buffer << 5) | static_cast<std::uint32_t>(alphabet.find(c));
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    return out;
}

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class AccountIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { dir = test::freshTestDir("pv-accounts-it"); }
    void TearDown() override
    {
        server.reset();
        fs::remove_all(dir);
    }

    // Over TLS with cheap password hashes; `extra` options come after.
    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--dev-cert", (dir / "certs").string(), "--argon2-memory",
                                         "256",        "--argon2-iterations",    "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(dir, args);
        api = std::make_unique<ApiCaller>(server->wsUrl(), server->caFile());
    }

    // A fresh account; its token answer.
    Json signUp(const std::string& email, const std::string& password = "correct horse")
    {
        const auto r = api->call("POST", "/auth/register",
                                 Json{{"email", email}, {"password", password}, {"locale", "en"}, {"fingerprint", ""}});
        EXPECT_EQ(r.status, 201u) << r.text;
        return r.body;
    }

    // Turns two-factor on; the secret.
    Bytes enableTotp(const std::string& access)
    {
        const auto setup = api->call("POST", "/auth/totp/setup", Json::object(), access);
        EXPECT_EQ(setup.status, 200u) << setup.text;
        const Bytes secret = fromBase32(setup.body["secret"]);
        const auto confirm = api->call("POST", "/auth/totp/confirm",
                                       Json{{"code", totp::code(secret, totp::stepAt(unixNow()))}}, access);
        EXPECT_EQ(confirm.status, 204u) << confirm.text;
        return secret;
    }

    std::unique_ptr<WsClient> ws() { return std::make_unique<WsClient>(server->wsUrl(), server->caFile()); }

    static Json registerMessage(const std::string& pubkey, const Json& token, bool trusted)
    {
        return {{"t", "register"},
                {"pubkey", pubkey},
                {"device_token", token},
                {"device", {{"name", "Desk"}, {"platform", "linux"}, {"os_version", "12"}, {"app_version", "1.0"}}},
                {"accepts_incoming", true},
                {"trusted", trusted}};
    }

    fs::path dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ApiCaller> api;
};

TEST_F(AccountIntegrationTest, RegisterSignInAndReadTheAccount)
{
    start();
    const Json created = signUp("Ann@Example.test");
    EXPECT_EQ(created["user"]["email"], "ann@example.test");
    EXPECT_EQ(created["user"]["locale"], "en");
    EXPECT_EQ(created["user"]["totp_enabled"], false);
    EXPECT_EQ(created["token_type"], "Bearer");
    EXPECT_EQ(
        api->call("POST", "/auth/register", Json{{"email", "ann@example.test"}, {"password", "another one"}}).code(),
        "email_taken");

    const auto login =
        api->call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "correct horse"}});
    ASSERT_EQ(login.status, 200u) << login.text;
    EXPECT_NE(login.body["access_token"], created["access_token"]);
    const auto me = api->call("GET", "/me", std::nullopt, login.body["access_token"]);
    EXPECT_EQ(me.status, 200u);
    EXPECT_EQ(me.body, created["user"]);

    const auto anonymous = api->call("GET", "/me");
    EXPECT_EQ(anonymous.status, 401u);
    EXPECT_EQ(anonymous.code(), "unauthorized");
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, "made-up").code(), "unauthorized");

    // Nothing secret reaches the log.
    const std::string log = server->logText();
    for (const std::string& secret : {std::string("correct horse"), created["access_token"].get<std::string>(),
                                      created["refresh_token"].get<std::string>()})
        EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(AccountIntegrationTest, WrongPasswordsEndInTooManyAttempts)
{
    start();
    signUp("ann@example.test");
    const Json wrong = {{"email", "ann@example.test"}, {"password", "wrong horse"}};
    for (int i = 0; i < 6; ++i) {
        const auto r = api->call("POST", "/auth/login", wrong);
        EXPECT_EQ(r.status, 401u);
        EXPECT_EQ(r.code(), "invalid_credentials");
    }
    const auto locked =
        api->call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "correct horse"}});
    EXPECT_EQ(locked.status, 429u);
    EXPECT_EQ(locked.code(), "too_many_attempts");
    EXPECT_GE(locked.body["retry_after"].get<int>(), 1);
    EXPECT_EQ(locked.headers.at("Retry-After"), std::to_string(locked.body["retry_after"].get<int>()));
    std::this_thread::sleep_for(std::chrono::seconds(locked.body["retry_after"].get<int>()) + 100ms);
    EXPECT_EQ(
        api->call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "correct horse"}}).status,
        200u);
}

TEST_F(AccountIntegrationTest, TwoFactorSignInAndAReplayedCode)
{
    start();
    const Json created = signUp("ann@example.test");
    const std::string access = created["access_token"];
    const auto setup = api->call("POST", "/auth/totp/setup", Json::object(), access);
    ASSERT_EQ(setup.status, 200u);
    const std::string url = setup.body["otpauth_url"];
    EXPECT_EQ(url.rfind("otpauth://totp/Peraview:ann%40example.test?secret=", 0), 0u) << url;
    const Bytes secret = fromBase32(setup.body["secret"]);
    ASSERT_EQ(secret.size(), 20u);
    EXPECT_EQ(api->call("POST", "/auth/totp/confirm", Json{{"code", "000000"}}, access).code(), "invalid_totp");
    const std::int64_t step = totp::stepAt(unixNow());
    ASSERT_EQ(api->call("POST", "/auth/totp/confirm", Json{{"code", totp::code(secret, step)}}, access).status, 204u);
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, access).body["totp_enabled"], true);

    const Json password = {{"email", "ann@example.test"}, {"password", "correct horse"}};
    const auto first = api->call("POST", "/auth/login", password);
    EXPECT_EQ(first.status, 200u);
    EXPECT_EQ(first.body, Json({{"need_totp", true}}));

    Json withCode = password;
    withCode["totp"] = totp::code(secret, step + 1);  // the next code, within the allowed skew
    const auto second = api->call("POST", "/auth/login", withCode);
    ASSERT_EQ(second.status, 200u) << second.text;
    EXPECT_EQ(second.body["user"]["totp_enabled"], true);
    const auto replay = api->call("POST", "/auth/login", withCode);
    EXPECT_EQ(replay.status, 401u);
    EXPECT_EQ(replay.code(), "totp_reused");
    withCode["totp"] = totp::code(secret, step);  // older than the last one used
    EXPECT_EQ(api->call("POST", "/auth/login", withCode).code(), "totp_reused");
}

TEST_F(AccountIntegrationTest, ExpiredAccessTokenRefreshRotationAndReuse)
{
    start({"--access-ttl", "1"});
    const Json created = signUp("ann@example.test");
    std::this_thread::sleep_for(1100ms);
    const auto expired = api->call("GET", "/me", std::nullopt, created["access_token"]);
    EXPECT_EQ(expired.status, 401u);
    EXPECT_EQ(expired.code(), "token_expired");

    const auto refreshed = api->call("POST", "/auth/refresh", Json{{"refresh_token", created["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200u) << refreshed.text;
    EXPECT_NE(refreshed.body["refresh_token"], created["refresh_token"]);
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, refreshed.body["access_token"]).status, 200u);

    const auto reused = api->call("POST", "/auth/refresh", Json{{"refresh_token", created["refresh_token"]}});
    EXPECT_EQ(reused.status, 401u);
    EXPECT_EQ(reused.code(), "token_reused");
    EXPECT_EQ(api->call("POST", "/auth/refresh", Json{{"refresh_token", refreshed.body["refresh_token"]}}).code(),
              "invalid_token");
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, refreshed.body["access_token"]).status, 401u);
}

TEST_F(AccountIntegrationTest, PasswordChangeCanSignOutTheOtherSessions)
{
    start();
    const Json here = signUp("ann@example.test");
    const Json password = {{"email", "ann@example.test"}, {"password", "correct horse"}};
    const Json elsewhere = api->call("POST", "/auth/login", password).body;
    const Json third = api->call("POST", "/auth/login", password).body;

    EXPECT_EQ(api->call("POST", "/auth/password",
                        Json{{"current_password", "wrong"}, {"new_password", "new horse!"}, {"revoke_others", true}},
                        here["access_token"])
                  .code(),
              "wrong_password");
    EXPECT_EQ(
        api->call("POST", "/auth/password",
                  Json{{"current_password", "correct horse"}, {"new_password", "short"}, {"revoke_others", false}},
                  here["access_token"])
            .code(),
        "weak_password");
    const auto changed =
        api->call("POST", "/auth/password",
                  Json{{"current_password", "correct horse"}, {"new_password", "new horse!"}, {"revoke_others", true}},
                  here["access_token"]);
    ASSERT_EQ(changed.status, 200u) << changed.text;
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, changed.body["access_token"]).status, 200u);
    EXPECT_EQ(api->call("GET", "/me", std::nullopt, here["access_token"]).status, 401u);  // replaced
    for (const Json& other : {elsewhere, third}) {
        EXPECT_EQ(api->call("GET", "/me", std::nullopt, other["access_token"]).status, 401u);
        EXPECT_EQ(api->call("POST", "/auth/refresh", Json{{"refresh_token", other["refresh_token"]}}).status, 401u);
    }
    EXPECT_EQ(api->call("POST", "/auth/login", password).code(), "invalid_credentials");
    EXPECT_EQ(api->call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "new horse!"}}).status,
              200u);
}

TEST_F(AccountIntegrationTest, ContactsAndSessionsSurviveARestart)
{
    start();
    const Json created = signUp("ann@example.test");
    std::string access = created["access_token"];
    const Json contact = {{"pv_id", "123456782"},
                          {"name", "Bob"},
                          {"tags", {"work"}},
                          {"trusted", true},
                          {"last_connected", "2024-05-01T10:00:00.000"},
                          {"platform", "linux"}};
    const auto added = api->call("POST", "/contacts", contact, access);
    ASSERT_EQ(added.status, 201u) << added.text;
    const std::string id = added.body["id"];
    EXPECT_FALSE(id.empty());
    Json expected = contact;
    expected["id"] = id;
    EXPECT_EQ(added.body,
              Json::parse(R"({"id":")" + id +
                          R"(","pv_id":"123456782","name":"Bob","tags":["work"],)"
                          R"("trusted":true,"last_connected":"2024-05-01T10:00:00.000","platform":"linux"})"));
    const auto second = api->call("POST", "/contacts", Json{{"pv_id", "234567891"}, {"name", "alice"}}, access);
    ASSERT_EQ(second.status, 201u);
    Json renamed = added.body;
    renamed["name"] = "Bobby";
    const auto patched = api->call("PATCH", "/contacts/" + id, renamed, access);
    EXPECT_EQ(patched.status, 200u);
    EXPECT_EQ(patched.body["name"], "Bobby");
    EXPECT_EQ(api->call("PATCH", "/contacts/no-such-id", renamed, access).status, 404u);
    EXPECT_EQ(api->call("DELETE", "/contacts/" + second.body["id"].get<std::string>(), std::nullopt, access).status,
              204u);
    EXPECT_EQ(api->call("DELETE", "/contacts/" + second.body["id"].get<std::string>(), std::nullopt, access).status,
              204u);  // already gone: still fine

    const Json record = {{"id", "7a1c3e6e-52b9-4c3e-9d3e-0d1f7e1a2b3c"},
                         {"remote_pv_id", "123456782"},
                         {"remote_name", "Bob"},
                         {"direction", "out"},
                         {"started_at", "2024-05-01T08:00:00.000Z"},
                         {"duration_s", 125},
                         {"transport", "p2p"}};
    EXPECT_EQ(api->call("POST", "/sessions", record, access).status, 204u);
    EXPECT_EQ(api->call("POST", "/sessions", record, access).status, 204u);  // reported twice, kept once

    EXPECT_EQ(server->stop(SIGTERM), 0);
    start();
    const auto contacts = api->call("GET", "/contacts", std::nullopt, access);
    ASSERT_EQ(contacts.status, 200u) << contacts.text;
    ASSERT_EQ(contacts.body["items"].size(), 1u);
    EXPECT_EQ(contacts.body["items"][0], patched.body);
    const auto sessions = api->call("GET", "/sessions", std::nullopt, access);
    ASSERT_EQ(sessions.body["items"].size(), 1u);
    EXPECT_EQ(sessions.body["items"][0], record);
    // The sign-in survives too, refresh included.
    EXPECT_EQ(api->call("POST", "/auth/refresh", Json{{"refresh_token", created["refresh_token"]}}).status, 200u);
}

TEST_F(AccountIntegrationTest, ExternalSignInWithATestIssuer)
{
    TestIssuer google("https://accounts.test-google.example", "peraview-desktop", dir / "google");
    TestIssuer apple("https://appleid.test-apple.example", "com.example.peraview", dir / "apple");
    StaticHttpsServer appleKeys(dir / "apple-certs", apple.jwksText());
    start({"--oauth", "google " + google.issuer() + " " + google.audience() + " " + google.jwksFile().string(),
           "--oauth", "apple " + apple.issuer() + " " + apple.audience() + " " + appleKeys.url("/auth/keys"),
           "--oauth-ca", appleKeys.caFile()});
    const std::int64_t now = unixNow();

    const auto first =
        api->call("POST", "/auth/oauth/google", Json{{"id_token", google.token(google.claims("g-1", now))}});
    ASSERT_EQ(first.status, 200u) << first.text;
    EXPECT_EQ(first.body["user"]["email"], "g-1@idp.example.test");
    EXPECT_EQ(first.body["user"]["display_name"], "Idp User");
    const auto again =
        api->call("POST", "/auth/oauth/google", Json{{"id_token", google.token(google.claims("g-1", now), "ES256")}});
    EXPECT_EQ(again.body["user"]["id"], first.body["user"]["id"]);

    const auto viaUrl =
        api->call("POST", "/auth/oauth/apple", Json{{"id_token", apple.token(apple.claims("a-1", now))}});
    EXPECT_EQ(viaUrl.status, 200u) << viaUrl.text;
    EXPECT_EQ(appleKeys.requests(), 1);

    Json wrongAudience = google.claims("g-2", now);
    wrongAudience["aud"] = "someone-else";
    Json expired = google.claims("g-3", now - 7200);
    struct Row {
        const char* what;
        std::string provider, token;
        unsigned status;
        const char* code;
    };
    const Row rows[] = {
        {"wrong audience", "google", google.token(wrongAudience), 401, "invalid_token"},
        {"expired", "google", google.token(expired), 401, "invalid_token"},
        {"bad signature", "google", google.forged(google.claims("g-4", now)), 401, "invalid_token"},
        {"other issuer's token", "google", apple.token(apple.claims("a-2", now)), 401, "invalid_token"},
    };
    for (const Row& r : rows) {
        const auto answer = api->call("POST", "/auth/oauth/" + r.provider, Json{{"id_token", r.token}});
        EXPECT_EQ(answer.status, r.status) << r.what;
        EXPECT_EQ(answer.code(), r.code) << r.what << " " << answer.text;
    }
    // The e-mail of an existing password account is not taken over.
    signUp("mallory@idp.example.test");
    EXPECT_EQ(
        api->call("POST", "/auth/oauth/google", Json{{"id_token", google.token(google.claims("mallory", now))}}).code(),
        "email_taken");
}

TEST_F(AccountIntegrationTest, UnconfiguredExternalSignInIsAClearError)
{
    start();
    const auto r = api->call("POST", "/auth/oauth/google", Json{{"id_token", "a.b.c"}});
    EXPECT_EQ(r.status, 501u);
    EXPECT_EQ(r.code(), "oauth_not_configured");
    EXPECT_EQ(api->call("POST", "/auth/oauth/facebook", Json{{"id_token", "a.b.c"}}).status, 404u);
}

// Devices linked to one account with two-factor on reach each other without a password; nobody
// else does.
TEST_F(AccountIntegrationTest, TrustedConnectionsAreDecidedByTheServer)
{
    start();
    const std::string ann = signUp("ann@example.test")["access_token"];
    const std::string bob = signUp("bob@example.test")["access_token"];

    auto host = ws();
    const Json hostReg = host->registerDevice(testKey(1));
    auto own = ws();
    const Json ownReg = own->registerDevice(testKey(2));
    auto stranger = ws();
    const Json strangerReg = stranger->registerDevice(testKey(3));
    const std::string hostId = hostReg["pv_id"];

    auto link = [&](const std::string& access, const Json& reg) {
        return api->call("POST", "/devices",
                         Json{{"device_token", reg["device_token"]}, {"fingerprint", std::string(64, 'a')}}, access);
    };
    ASSERT_EQ(link(ann, hostReg).status, 200u);
    ASSERT_EQ(link(ann, ownReg).status, 200u);
    ASSERT_EQ(link(bob, strangerReg).status, 200u);
    EXPECT_EQ(link(bob, hostReg).code(), "already_linked");
    EXPECT_EQ(api->call("POST", "/devices", Json{{"device_token", "made-up"}, {"fingerprint", ""}}, ann).code(),
              "unknown_device");

    // Without two-factor the host cannot be trusted.
    host->send(registerMessage(testKey(1), hostReg["device_token"], true));
    Json r = host->expect("registered");
    EXPECT_EQ(r["linked"], true);
    EXPECT_EQ(r["trusted"], false);
    EXPECT_EQ(r["trusted_reason"], "totp_required");
    const auto refused = api->call("PATCH", "/devices/" + hostId, Json{{"trusted", true}}, ann);
    EXPECT_EQ(refused.status, 403u);
    EXPECT_EQ(refused.code(), "totp_required");
    own->send({{"t", "connect"},
               {"req", "t-1"},
               {"host_id", hostId},
               {"from", {{"name", "Ann"}}},
               {"rights", {"control"}},
               {"auth", {{"kind", "trusted"}, {"nonce", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"proof", ""}}}});
    EXPECT_EQ(own->expect("error")["code"], "not_trusted");

    enableTotp(ann);
    EXPECT_EQ(api->call("PATCH", "/devices/" + hostId, Json{{"trusted", true}}, ann).body["trusted"], true);
    EXPECT_EQ(api->call("PATCH", "/devices/" + hostId, Json{{"trusted", true}}, bob).code(), "account_required");
    host->send(registerMessage(testKey(1), hostReg["device_token"], true));
    r = host->expect("registered");
    EXPECT_EQ(r["trusted"], true);
    EXPECT_EQ(r["trusted_reason"], "");

    const auto devices = api->call("GET", "/devices", std::nullopt, ann);
    ASSERT_EQ(devices.body["items"].size(), 2u);
    for (const Json& d : devices.body["items"]) {
        EXPECT_EQ(d["trusted"], d["pv_id"] == hostId) << d.dump();
        EXPECT_EQ(d["online"], true);
    }

    Json connect = {
        {"t", "connect"},        {"req", "t-2"},
        {"host_id", hostId},     {"from", {{"name", "Ann"}}},
        {"rights", {"control"}}, {"auth", {{"kind", "trusted"}, {"nonce", "AAAAAAAAAAAAAAAAAAAAAA=="}, {"proof", ""}}}};
    own->send(connect);
    const Json incoming = host->expect("incoming");
    EXPECT_EQ(incoming["auth"]["kind"], "trusted");
    EXPECT_EQ(incoming["from"]["pv_id"], ownReg["pv_id"]);

    connect["req"] = "t-3";
    stranger->send(connect);
    EXPECT_EQ(stranger->expect("error")["code"], "not_trusted");
    EXPECT_TRUE(host->quiet());
}

TEST_F(AccountIntegrationTest, DeletingTheAccountTakesItsDataAndLinks)
{
    start();
    const Json created = signUp("ann@example.test");
    const std::string access = created["access_token"];
    auto device = ws();
    const Json reg = device->registerDevice(testKey(1));
    ASSERT_EQ(
        api->call("POST", "/devices", Json{{"device_token", reg["device_token"]}, {"fingerprint", ""}}, access).status,
        200u);
    ASSERT_EQ(api->call("POST", "/contacts", Json{{"pv_id", "123456782"}, {"name", "Bob"}}, access).status, 201u);
    ASSERT_EQ(api->call("PUT", "/blocklist", Json{{"allow", Json::array()}, {"block", {"123456782"}}}, access).status,
              204u);
    EXPECT_EQ(api->call("PUT", "/blocklist", Json{{"allow", {"12"}}, {"block", Json::array()}}, access).code(),
              "invalid_pv_id");

    EXPECT_EQ(api->call("DELETE", "/me", std::nullopt, access).status, 204u);
    EXPECT_EQ(api->call("GET", "/contacts", std::nullopt, access).status, 401u);
    EXPECT_EQ(api->call("POST", "/auth/refresh", Json{{"refresh_token", created["refresh_token"]}}).status, 401u);
    EXPECT_EQ(
        api->call("POST", "/auth/login", Json{{"email", "ann@example.test"}, {"password", "correct horse"}}).code(),
        "invalid_credentials");
    EXPECT_EQ(device->registerDevice(testKey(1), reg["device_token"])["linked"], false);

    // The address is free again, with an empty account.
    const std::string again = signUp("ann@example.test")["access_token"];
    EXPECT_TRUE(api->call("GET", "/contacts", std::nullopt, again).body["items"].empty());
}

TEST_F(AccountIntegrationTest, TelemetryIsCountedAndShownOnMetrics)
{
    start();
    const Json report = {{"app_version", "1.0.0"},
                         {"platform", "linux"},
                         {"counters", {{"session_requested", 2}, {"session_hosted", 1}}}};
    EXPECT_EQ(api->call("POST", "/telemetry", report).status, 204u);
    EXPECT_EQ(api->call("POST", "/telemetry", report).status, 204u);
    struct Row {
        Json body;
        const char* code;
    };
    const Row bad[] = {
        {{{"platform", "amiga"}, {"counters", {{"x", 1}}}}, "invalid_platform"},
        {{{"platform", "linux"}, {"counters", {{"x", "1"}}}}, "invalid_counter"},
        {{{"platform", "linux"}, {"counters", {{"x", -1}}}}, "invalid_counter"},
        {{{"platform", "linux"}, {"counters", {{"x", 1.5}}}}, "invalid_counter"},
        {{{"platform", "linux"}, {"counters", {{"Bad Name", 1}}}}, "invalid_counter"},
        {{{"platform", "linux"}, {"counters", 3}}, "bad_request"},
    };
    for (const Row& r : bad) EXPECT_EQ(api->call("POST", "/telemetry", r.body).code(), r.code) << r.body.dump();

    const auto [status, metrics] = WsClient::httpGet(server->wsUrl(), "/metrics", server->caFile());
    EXPECT_EQ(status, 200u);
    EXPECT_NE(metrics.find("peraview_telemetry_events_total{platform=\"linux\",event=\"session_requested\"} 4\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("peraview_telemetry_events_total{platform=\"linux\",event=\"session_hosted\"} 2\n"),
              std::string::npos);
    EXPECT_EQ(metrics.find("127.0.0.1"), std::string::npos);
}

TEST_F(AccountIntegrationTest, BadRequestsGetClearErrorsAndTheServerGoesOn)
{
    start();
    const std::string access = signUp("ann@example.test")["access_token"];
    struct Row {
        const char* what;
        std::string method, path, body;
        unsigned status;
        const char* code;
    };
    const Row rows[] = {
        {"malformed JSON", "POST", "/auth/login", "{\"email\": ", 400, "bad_json"},
        {"not an object", "POST", "/auth/login", "[1, 2]", 400, "bad_request"},
        {"wrong type", "POST", "/auth/login", R"({"email": 5, "password": "x"})", 400, "bad_request"},
        {"wrong contact type", "POST", "/contacts", R"({"pv_id": "123456782", "trusted": "yes"})", 400, "bad_request"},
        {"unknown path", "GET", "/nothing/here", "", 404, "not_found"},
        {"wrong method", "DELETE", "/contacts", "", 405, "method_not_allowed"},
        {"oversize body", "POST", "/contacts", std::string(70 * 1024, ' '), 413, "payload_too_large"},
    };
    for (const Row& r : rows) {
        const auto answer = api->raw(r.method, r.path, r.body, access);
        EXPECT_EQ(answer.status, r.status) << r.what << ": " << answer.text;
        EXPECT_EQ(answer.code(), r.code) << r.what;
        EXPECT_FALSE(answer.body["message"].get<std::string>().empty()) << r.what;
    }
    EXPECT_EQ(api->raw("DELETE", "/contacts", "", access).headers.at("Allow"), "GET, POST");
    EXPECT_NE(api->raw("POST", "/auth/login", "{", access).body["message"], "");

    EXPECT_EQ(api->call("GET", "/me", std::nullopt, access).status, 200u);
    auto socket = ws();
    socket->send({{"t", "ping"}});
    socket->expect("pong");
}

}  // namespace
}  // namespace pv::server
