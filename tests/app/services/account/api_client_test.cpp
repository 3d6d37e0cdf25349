// The account service client against a scripted HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "app/engine/manual_clock.h"
#include "app/services/account/api_client.h"
#include "app/services/account/api_exception.h"
#include "app/services/store/local_store.h"
#include "tests/support/engine/fake_data_protection.h"
#include "tests/support/engine/fake_preferences.h"
#include "tests/support/engine/fake_secure_storage.h"
#include "tests/support/http/scripted_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

namespace pv::test {
namespace {

// Each test gets its own store, scripted server and client; the client points at the server's /v1
// base.
class ApiClientTest : public ::testing::Test {
protected:
    ApiClientTest() { reset(); }
    void reset()
    {
        // A new client is built from the current store, so it picks up whatever tokens are saved
        // there when init runs.
        api = std::make_unique<ApiClient>(store, network, QUrl(server.baseUrl() + QStringLiteral("/v1")));
        runTask(api->init());
    }
    void signIn(const std::string& access = "A1", const std::string& refresh = "R1")
    {
        // Tokens must be saved before reset, since only a client initialised afterwards reads
        // them.
        runTask(store.saveAuthTokens(access, refresh));
        reset();
    }
    // The API exception a call raised, or none.
    template <class T>
    std::optional<ApiException> apiError(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException& e) {
            return e;
        }
        return std::nullopt;
    }

    ManualClock clock;
    FakePreferences prefs;
    FakeSecureStorage secure{clock};
    FakeDataProtection protection;
    LocalStore store{prefs, secure, protection, clock};
    QNetworkAccessManager network;
    ScriptedHttpServer server;
    std::unique_ptr<ApiClient> api;
};

TEST_F(ApiClientTest, AnswersAreDecodedByTheirRules)
{
    struct Case {
        int status;
        std::string body;
        std::string contentType;
        std::optional<std::string> expectedCode;  // an ApiException's code, or a success
        std::string expectedMessage;
    };
    // A JSON error body supplies code and message. An HTML or empty body falls back to the code
    // http_ followed by the status, with the message Status.
    const std::vector<Case> cases = {
        {409, R"({"code":"email_taken","message":"That e-mail has an account."})", "application/json", "email_taken",
         "That e-mail has an account."},
        {502, "<html><body>Bad gateway</body></html>", "text/html", "http_502", "Status"},
        {400, "", "application/json", "http_400", "Status"},
    };
    for (const Case& c : cases) {
        // Scripts the answer for this iteration's call.
        server.script("POST /v1/auth/register", {c.status, c.body, c.contentType});
        const auto e = apiError(api->registerAccount("a@b.c", "pw", "fr", "fp"));
        ASSERT_TRUE(e.has_value()) << c.body;
        EXPECT_EQ(e->status(), c.status);
        EXPECT_EQ(e->code(), *c.expectedCode);
        EXPECT_EQ(e->message(), c.expectedMessage);
    }
    // decodeAnswerMap wraps an array under data, keeps non-JSON text under raw and turns an empty
    // body into an empty object.
    EXPECT_EQ(decodeAnswerMap("[1,2]").dump(), R"({"data":[1,2]})");
    EXPECT_EQ(decodeAnswerMap("not json").dump(), R"({"raw":"not json"})");
    EXPECT_EQ(decodeAnswerMap("").dump(), "{}");
    // The charset in the content type decides the decoding: byte 0xE9 read as ISO-8859-1 becomes
    // é.
    EXPECT_EQ(decodeAnswerText(QByteArray("caf\xe9", 4), QStringLiteral("text/plain; charset=ISO-8859-1")), "café");
}

TEST_F(ApiClientTest, ContactsFromItemsOrFromAnArrayAnswer)
{
    signIn();
    // A bare array is accepted as the contact list, and the numeric id 7 becomes the string "7".
    server.script("GET /v1/contacts", {200, R"([{"id":7,"pv_id":"123456782","name":"Ann"}])"});
    const auto list = runTask(api->contacts());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "7");
    EXPECT_EQ(list[0].name, "Ann");
    // Header names are looked up in lower case; the bearer token is the A1 saved by signIn.
    const auto& headers = server.requests.back().headers;
    EXPECT_EQ(headers.at("authorization"), "Bearer A1");
    EXPECT_EQ(headers.at("x-pv-app"), "peraview/1.0.0");
    EXPECT_EQ(headers.at("accept"), "application/json");
}

TEST_F(ApiClientTest, NeedTotpStoresNothingAndATokenAnswerStoresTheUser)
{
    // need_totp stores no token, so a second call with the code is needed.
    server.script("POST /v1/auth/login", {200, R"({"need_totp":true})"});
    const AuthResult first = runTask(api->login("a@b.c", "pw", std::nullopt));
    EXPECT_TRUE(first.needTotp);
    EXPECT_FALSE(api->hasAccessToken());
    EXPECT_EQ(runTask(store.loadAccessToken()), std::nullopt);

    server.script("POST /v1/auth/login",
                  {200, R"({"access_token":"A9","refresh_token":"R9","user":{"id":5,"email":"a@b.c","display_name":"Ann"}})"});
    const AuthResult second = runTask(api->login("a@b.c", "pw", std::string("123456")));
    ASSERT_TRUE(second.user.has_value());
    EXPECT_EQ(second.user->displayName, "Ann");
    // The code is sent under totp, after email and password.
    EXPECT_EQ(server.requests.back().body, R"({"email":"a@b.c","password":"pw","totp":"123456"})");
    // A token answer saves the access token and stores the user as the account.
    EXPECT_EQ(runTask(store.loadAccessToken()), std::optional<std::string>("A9"));
    EXPECT_EQ(runTask(store.loadAccount())->email, "a@b.c");

    // A registration answer without a user removes the stored account.
    server.script("POST /v1/auth/register", {200, R"({"access_token":"A2","refresh_token":"R2"})"});
    runTask(api->registerAccount("b@b.c", "pw", "fr", "fp"));
    EXPECT_EQ(runTask(store.loadAccount()), std::nullopt);
}

TEST_F(ApiClientTest, TwoExpiredRequestsShareOneRefreshAndARefreshWithoutANewTokenKeepsTheOld)
{
    signIn("old", "R1");
    server.script("GET /v1/me", {401, R"({"code":"token_expired","message":"expired"})"});
    server.script("GET /v1/me", {401, R"({"code":"token_expired","message":"expired"})"});
    server.script("GET /v1/me", {200, R"({"id":5,"email":"a@b.c"})"});
    // The refresh answer is held back until release, so the second request meets a refresh still
    // in progress; the answer carries no refresh_token.
    server.script("POST /v1/auth/refresh", {200, R"({"access_token":"new"})", "application/json", false, true});
    auto a = api->me();
    auto b = api->me();
    // Both calls have hit 401 and one refresh is pending.
    ASSERT_TRUE(waitUntil([&] { return server.countOf("POST /v1/auth/refresh") == 1; }));
    server.release();
    EXPECT_EQ(runTask(std::move(a)).email, "a@b.c");
    EXPECT_EQ(runTask(std::move(b)).email, "a@b.c");
    EXPECT_EQ(server.countOf("POST /v1/auth/refresh"), 1);
    // Two first attempts and two retries with the new token.
    EXPECT_EQ(server.countOf("GET /v1/me"), 4);
    EXPECT_EQ(server.requests.back().headers.at("authorization"), "Bearer new");
    // Without a refresh_token in the answer, R1 is kept.
    EXPECT_EQ(api->refreshTokenForTests(), std::optional<std::string>("R1"));
    // Requests are recorded in order: the two GETs, then the refresh carrying R1.
    EXPECT_EQ(server.requests[2].body, R"({"refresh_token":"R1"})");
}

TEST_F(ApiClientTest, ARefusedRefreshSignsOutButNoNetworkKeepsTheTokens)
{
    signIn();
    server.script("GET /v1/me", {401, R"({"code":"token_expired","message":"expired"})"});
    server.script("POST /v1/auth/refresh", {0, "", "", true});  // the connection drops: no network
    const auto offline = apiError(api->me());
    ASSERT_TRUE(offline.has_value());
    // Without network the caller sees the original 401, and both tokens stay in the client and the
    // store.
    EXPECT_EQ(offline->status(), 401);
    EXPECT_TRUE(api->hasAccessToken());
    EXPECT_EQ(runTask(store.loadRefreshToken()), std::optional<std::string>("R1"));

    server.script("POST /v1/auth/refresh", {401, R"({"code":"refresh_revoked","message":"revoked"})"});
    // Once the service refuses the refresh, the tokens are removed from the client and from the
    // store.
    server.script("POST /v1/auth/refresh", {401, R"({"code":"refresh_revoked","message":"revoked"})"});
    const auto refused = apiError(api->me());
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(api->hasAccessToken());
    EXPECT_EQ(runTask(store.loadAccessToken()), std::nullopt);
    EXPECT_EQ(runTask(store.loadRefreshToken()), std::nullopt);
}

TEST_F(ApiClientTest, ANetworkFailureOrATimeOutIsANetworkError)
{
    signIn();
    server.script("GET /v1/devices", {200, R"({"items":[]})", "application/json", false, true});
    // Lowers both time limits to 300 ms so the held answer makes the request time out.
    api->setLimitsForTests(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    // A time-out surfaces as NetworkError, not ApiException.
    EXPECT_THROW(runTask(api->devices()), ApiClient::NetworkError);
    server.release();
    ApiClient elsewhere(store, network, QUrl(QStringLiteral("http://example.com/v1")));
    EXPECT_THROW(runTask(elsewhere.devices()), ApiClient::NetworkError);  // plain HTTP off this machine
    // Only the timed-out request reached the local server; the plain-HTTP client sent nothing to
    // it.
    EXPECT_TRUE(server.requests.size() == 1u);
}

TEST_F(ApiClientTest, IdsInPathsStayOneSegment)
{
    signIn();
    // The slash in the id is percent-encoded, so ../ cannot climb out of /v1/contacts.
    server.script("DELETE /v1/contacts/a%2F..%2Fme", {204, ""});
    runTask(api->deleteContact("a/../me"));
    EXPECT_EQ(server.requests.back().path, "/v1/contacts/a%2F..%2Fme");
}

}  // namespace
}  // namespace pv::test
