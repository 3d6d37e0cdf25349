#include "server/accounts/auth_service.h"

#include "app/util/format_error.h"
#include "app/util/secure_random.h"
#include "server/accounts/api_error.h"
#include "server/accounts/oauth_verifier.h"
#include "server/accounts/password_hasher.h"
#include "server/accounts/secret_box.h"
#include "server/accounts/totp.h"
#include "server/store/sqlite_stores.h"
#include "tests/server/support/fake_server_clock.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

class AuthServiceTest : public ::testing::Test {
protected:
    AuthServiceTest()
        : hasher(Argon2Params{64, 1, 1}),
          secrets(secure_random::bytes(32)),
          oauth({}, {}, clock),
          auth(stores.accounts, stores.tokens, hasher, secrets, oauth, clock, log, settings())
    {
    }

    static AuthService::Settings settings()
    {
        AuthService::Settings s;
        s.accessTtlMs = 15 * 60'000;
        s.refreshTtlMs = 24 * 3600'000;
        s.registrationsPerHour = 3;
        return s;
    }

    Json registerAnn()
    {
        return auth.registerAccount({{"email", "Ann@Example.test"}, {"password", "correct horse"}}, "10.0.0.1");
    }

    // The error code of a refused call, or "" when it succeeded.
    template <class Fn>
    static std::string codeOf(Fn&& fn)
    {
        try {
            fn();
            return "";
        } catch (const ApiError& e) {
            return e.code();
        }
    }

    std::string refreshCode(const std::string& token)
    {
        return codeOf([&] { auth.refresh({{"refresh_token", token}}); });
    }
    std::string accessCode(const std::string& token)
    {
        return codeOf([&] { auth.authenticate("Bearer " + token); });
    }

    FakeServerClock clock;
    SqliteStores stores{":memory:"};
    ServerLog log{LogLevel::error};
    PasswordHasher hasher;
    SecretBox secrets;
    OAuthVerifier oauth;
    AuthService auth;
};

// Every refresh rotates; presenting a token that was already exchanged revokes its whole family,
// and only that family.
TEST_F(AuthServiceTest, RefreshRotatesAndReuseRevokesTheFamily)
{
    const Json first = registerAnn();
    const Json other = auth.login({{"email", "ann@example.test"}, {"password", "correct horse"}}, "10.0.0.2");

    std::vector<Json> family{first};
    for (int i = 0; i < 2; ++i) {
        const Json next = auth.refresh({{"refresh_token", family.back()["refresh_token"]}});
        EXPECT_NE(next["refresh_token"], family.back()["refresh_token"]);
        EXPECT_EQ(next["expires_in"], 900);
        family.push_back(next);
    }
    struct Row {
        const char* what;
        std::string token;
        bool refresh;  // else: used as an access token
        const char* code;
    };
    const Row rows[] = {
        {"newest access works", family[2]["access_token"], false, ""},
        {"rotated-away access is gone", family[1]["access_token"], false, "unauthorized"},
        {"first refresh token again", family[0]["refresh_token"], true, "token_reused"},
        {"the family's newest refresh is revoked", family[2]["refresh_token"], true, "invalid_token"},
        {"and its access token", family[2]["access_token"], false, "unauthorized"},
        {"another sign-in stays", other["access_token"], false, ""},
        {"never issued", "made-up", true, "invalid_token"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.refresh ? refreshCode(r.token) : accessCode(r.token), r.code) << r.what;
    EXPECT_FALSE(refreshCode(other["refresh_token"]).size());
}

TEST_F(AuthServiceTest, AccessTokensExpireAndRefreshTokensToo)
{
    const Json t = registerAnn();
    clock.advanceMs(15 * 60'000 - 1);
    EXPECT_EQ(accessCode(t["access_token"]), "");
    clock.advanceMs(1);
    EXPECT_EQ(accessCode(t["access_token"]), "token_expired");
    const Json renewed = auth.refresh({{"refresh_token", t["refresh_token"]}});
    EXPECT_EQ(accessCode(renewed["access_token"]), "");

    clock.advanceMs(24 * 3600'000);
    EXPECT_EQ(refreshCode(renewed["refresh_token"]), "token_expired");
    EXPECT_EQ(refreshCode(renewed["refresh_token"]), "invalid_token");  // gone with its session
}

TEST_F(AuthServiceTest, SecondFactorCodesCountOnce)
{
    const Json t = registerAnn();
    const Caller caller = auth.authenticate("Bearer " + t["access_token"].get<std::string>());
    EXPECT_EQ(codeOf([&] { auth.totpConfirm(caller, {{"code", "123456"}}); }), "totp_not_started");
    const Json setup = auth.totpSetup(caller);
    const std::string url = setup["otpauth_url"];
    EXPECT_NE(url.find("secret=" + setup["secret"].get<std::string>()), std::string::npos);
    EXPECT_EQ(url.find("otpauth://totp/Peraview:ann%40example.test?"), 0u) << url;

    // The secret is kept sealed, never as the text the user saw.
    const auto stored = stores.accounts.findById(caller.accountId);
    ASSERT_TRUE(stored->totpPending);
    EXPECT_EQ(stored->totpPending->find(setup["secret"].get<std::string>()), std::string::npos);

    const Bytes secret = [&] { return secrets.open(*stored->totpPending, "totp:" + caller.accountId); }();
    const std::int64_t now = clock.wall / 1000;
    EXPECT_EQ(codeOf([&] { auth.totpConfirm(caller, {{"code", "000000"}}); }), "invalid_totp");
    auth.totpConfirm(caller, {{"code", totp::code(secret, totp::stepAt(now))}});
    EXPECT_EQ(auth.me(caller)["totp_enabled"], true);
    EXPECT_EQ(codeOf([&] { auth.totpSetup(caller); }), "totp_enabled");

    const Json login = {{"email", "ann@example.test"}, {"password", "correct horse"}};
    EXPECT_EQ(auth.login(login, "10.0.0.1"), Json({{"need_totp", true}}));
    Json withCode = login;
    withCode["totp"] = totp::code(secret, totp::stepAt(now));  // the code that enabled it
    EXPECT_EQ(codeOf([&] { auth.login(withCode, "10.0.0.1"); }), "totp_reused");
    clock.advanceMs(30'000);
    withCode["totp"] = totp::code(secret, totp::stepAt(now) + 1);
    EXPECT_TRUE(auth.login(withCode, "10.0.0.1").contains("access_token"));
    EXPECT_EQ(codeOf([&] { auth.login(withCode, "10.0.0.1"); }), "totp_reused");
    withCode["totp"] = totp::code(secret, totp::stepAt(now) - 5);
    EXPECT_EQ(codeOf([&] { auth.login(withCode, "10.0.0.1"); }), "invalid_totp");
}

TEST_F(AuthServiceTest, FailedSignInsLockTheAccountWithTheWait)
{
    registerAnn();
    const Json wrong = {{"email", "ann@example.test"}, {"password", "wrong horse"}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(codeOf([&] { auth.login(wrong, "10.0.0.1"); }), "invalid_credentials");
    EXPECT_EQ(codeOf([&] { auth.login(wrong, "10.0.0.1"); }), "invalid_credentials");  // the sixth locks
    try {
        auth.login({{"email", "ann@example.test"}, {"password", "correct horse"}}, "10.0.0.9");
        FAIL() << "not locked";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 429u);
        EXPECT_EQ(e.code(), "too_many_attempts");
        EXPECT_EQ(e.retryAfter(), 1);
    }
    clock.advanceMs(1'000);
    EXPECT_TRUE(auth.login({{"email", "ann@example.test"}, {"password", "correct horse"}}, "10.0.0.9")
                    .contains("access_token"));
    // An unknown e-mail fails like a wrong password.
    EXPECT_EQ(codeOf([&] {
                  auth.login({{"email", "bob@example.test"}, {"password", "x"}}, "10.0.0.1");
              }),
              "invalid_credentials");
}

TEST_F(AuthServiceTest, RegistrationChecksItsInputAndIsLimitedPerAddress)
{
    struct Row {
        Json body;
        const char* code;
    };
    const Row rows[] = {
        {{{"email", "not-an-address"}, {"password", "long enough"}}, "invalid_email"},
        {{{"email", "a@b"}, {"password", "long enough"}}, "invalid_email"},
        {{{"email", "a@b.test"}, {"password", "short"}}, "weak_password"},
        {{{"email", "a@b.test"}, {"password", "éééééé"}}, "weak_password"},  // 6 characters, 12 bytes
        {{{"email", 5}, {"password", "long enough"}}, "format"},
        {{{"email", "a@b.test"}, {"password", "long enough"}, {"locale", "fr; DROP"}}, "bad_request"},
    };
    for (const Row& r : rows) {
        std::string code;
        try {
            auth.registerAccount(r.body, "10.0.0.1");
        } catch (const ApiError& e) {
            code = e.code();
        } catch (const FormatError&) {
            code = "format";
        }
        EXPECT_EQ(code, r.code) << r.body.dump();
    }
    registerAnn();
    EXPECT_EQ(codeOf([&] { registerAnn(); }), "email_taken");
    EXPECT_EQ(codeOf([&] { registerAnn(); }), "email_taken");  // the third from this address
    EXPECT_EQ(codeOf([&] { registerAnn(); }), "too_many_attempts");
    EXPECT_EQ(codeOf([&] {
                  auth.registerAccount({{"email", "bob@example.test"}, {"password", "long enough"}}, "10.0.0.2");
              }),
              "");
}

}  // namespace
}  // namespace pv::server
