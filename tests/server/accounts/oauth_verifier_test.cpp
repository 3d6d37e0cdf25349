#include "server/accounts/oauth_verifier.h"

#include "server/accounts/api_error.h"
#include "tests/server/support/fake_server_clock.h"
#include "tests/server/support/test_issuer.h"
#include "tests/support/test_dir.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

namespace fs = std::filesystem;

class OAuthVerifierTest : public ::testing::Test {
protected:
    void SetUp() override { dir = test::freshTestDir("pv-oauth"); }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    FakeServerClock clock;
};

TEST_F(OAuthVerifierTest, AcceptsOnlyTokensSignedByTheIssuersKeysForItsAudience)
{
    TestIssuer idp("https://idp.example.test", "peraview-client", dir);
    OAuthVerifier verifier({{"google", idp.issuer(), idp.audience(), idp.jwksFile().string()}}, {}, clock);
    const std::int64_t now = clock.wall / 1000;
    const Json good = idp.claims("user-1", now);

    for (const char* alg : {"RS256", "ES256"}) {
        const ExternalIdentity id = verifier.verify("google", idp.token(good, alg));
        EXPECT_EQ(id.issuer, idp.issuer());
        EXPECT_EQ(id.subject, "user-1");
        EXPECT_EQ(id.email, "user-1@idp.example.test");
    }

    auto with = [&](const char* key, const Json& value) {
        Json c = good;
        c[key] = value;
        return c;
    };
    Json unverified = good;
    unverified["email_verified"] = false;
    EXPECT_FALSE(verifier.verify("google", idp.token(unverified)).email);  // kept out, not refused
    EXPECT_TRUE(verifier.verify("google", idp.token(with("aud", {"other", "peraview-client"}))).subject.size());
    EXPECT_TRUE(verifier.verify("google", idp.token(with("exp", now - 30))).subject.size());  // within the leeway

    struct Row {
        const char* what;
        std::string token;
        const char* reason;
    };
    Json noSub = good;
    noSub.erase("sub");
    const Row rows[] = {
        {"wrong audience", idp.token(with("aud", "someone-else")), "wrong audience"},
        {"expired", idp.token(with("exp", now - 61)), "expired"},
        {"no expiry", idp.token([&] {
             Json c = good;
             c.erase("exp");
             return c;
         }()),
         "expired"},
        {"future", idp.token(with("nbf", now + 3600)), "not yet valid"},
        {"other issuer", idp.token(with("iss", "https://evil.example.test")), "unknown issuer"},
        {"bad RSA signature", idp.forged(good, "RS256"), "bad signature"},
        {"bad EC signature", idp.forged(good, "ES256"), "bad signature"},
        {"HMAC with the public key", idp.hmacWithPublicKey(good), "unsupported algorithm"},
        {"unsigned", idp.unsigned_(good), "unsupported algorithm"},
        {"no subject", idp.token(noSub), "no subject"},
        {"garbage", "not.a.token", "malformed token"},
        {"two parts", "abc.def", "malformed token"},
    };
    for (const Row& r : rows) {
        try {
            verifier.verify("google", r.token);
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status(), 401u) << r.what;
            EXPECT_EQ(e.code(), "invalid_token") << r.what;
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << r.what << ": " << e.what();
        }
    }
}

TEST_F(OAuthVerifierTest, UnconfiguredProviderAndUnreachableKeysAreClearErrors)
{
    TestIssuer idp("https://idp.example.test", "peraview-client", dir);
    int fetches = 0;
    OAuthVerifier verifier(
        {{"apple", idp.issuer(), idp.audience(), "https://keys.example.test/jwks"}},
        [&](const std::string& url) -> std::string {
            ++fetches;
            EXPECT_EQ(url, "https://keys.example.test/jwks");
            if (fetches == 1) throw std::runtime_error("connection refused");
            return idp.jwksText();
        },
        clock);
    const std::string token = idp.token(idp.claims("user-2", clock.wall / 1000));
    try {
        verifier.verify("google", token);
        ADD_FAILURE();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 501u);
        EXPECT_EQ(e.code(), "oauth_not_configured");
    }
    try {
        verifier.verify("apple", token);
        ADD_FAILURE();
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), "oauth_unavailable");
    }
    EXPECT_EQ(fetches, 1);
    clock.advanceMs(60'000);  // tried again at most once a minute
    EXPECT_EQ(verifier.verify("apple", token).subject, "user-2");
    EXPECT_EQ(verifier.verify("apple", token).subject, "user-2");
    EXPECT_EQ(fetches, 2);  // cached
}

}  // namespace
}  // namespace pv::server
