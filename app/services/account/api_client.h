#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include "app/services/account/account_api.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace pv {

class LocalStore;

// The account service over HTTPS with JSON bodies (base URL ending in /v1). Keeps the access and
// refresh tokens (mirrored in the secure store), adds the common headers, refreshes an expired access
// token once per request (one refresh at a time, shared by every request that waits for it) and turns
// error answers into ApiException. Network failures and time-outs come as NetworkError.
//
// A refresh that fails for want of network keeps the tokens; only an answer that refuses the refresh
// token (4xx) forgets them. Every request has a time limit (15 s; 60 s for history uploads).
// Main thread only; the store and network manager outlive it.
class ApiClient final : public QObject, public AccountApi {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiClient)
public:
    static constexpr std::chrono::milliseconds requestLimit{15'000};
    static constexpr std::chrono::milliseconds uploadLimit{60'000};

    // A request that could not reach the service (or got no answer in time).
    class NetworkError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // baseUrl: https, or http towards this machine only (anything else is refused at each call).
    ApiClient(LocalStore& store, QNetworkAccessManager& network, QUrl baseUrl,
              QSslConfiguration tls = QSslConfiguration::defaultConfiguration(), QObject* parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<> init() override;
    bool hasAccessToken() const override { return access_.has_value(); }
    const std::optional<std::string>& refreshTokenForTests() const { return refresh_; }
    void setLimitsForTests(std::chrono::milliseconds request, std::chrono::milliseconds upload);

    // True when a new access token was obtained.
    QCoro::Task<bool> refreshSession();

    QCoro::Task<AuthResult> login(std::string email, std::string password, std::optional<std::string> totp) override;
    QCoro::Task<AuthResult> registerAccount(std::string email, std::string password, std::string locale,
                                            std::string fingerprint) override;
    QCoro::Task<AuthResult> oauth(std::string provider, std::string idToken) override;
    QCoro::Task<> changePassword(std::string current, std::string next, bool revokeOthers,
                                 std::optional<std::string> totp) override;
    QCoro::Task<std::map<std::string, std::string>> totpSetup() override;
    QCoro::Task<> totpConfirm(std::string code) override;
    QCoro::Task<Account> me() override;
    QCoro::Task<> deleteAccount() override;
    QCoro::Task<> logout() override;
    QCoro::Task<std::vector<Contact>> contacts() override;
    QCoro::Task<Contact> createContact(Contact contact) override;
    QCoro::Task<Contact> updateContact(Contact contact) override;
    QCoro::Task<> deleteContact(std::string serverId) override;
    QCoro::Task<std::vector<SessionRecord>> sessions() override;
    QCoro::Task<> reportSession(SessionRecord record) override;
    QCoro::Task<std::vector<Json>> devices() override;
    QCoro::Task<> linkDevice(std::string deviceToken, std::string fingerprint) override;
    QCoro::Task<> setDeviceTrusted(std::string pvId, bool trusted) override;
    QCoro::Task<> putBlocklist(std::vector<std::string> allow, std::vector<std::string> block) override;

    // One request: the answer decoded to an object ({"data": …} for other JSON, {"raw": text} for
    // non-JSON, {} for an empty body). Throws ApiException for a status of 400 or more.
    QCoro::Task<Json> send(std::string method, std::string path, std::optional<Json> body = std::nullopt,
                           bool auth = true, bool retry = true, std::chrono::milliseconds limit = requestLimit);

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QString reason;
        QString contentType;
    };
    QCoro::Task<Reply> exchange(std::string method, std::string path, std::optional<Json> body, bool auth,
                                std::chrono::milliseconds limit);
    QCoro::Task<bool> runRefresh();
    QCoro::Task<AuthResult> tokenAnswer(Json answer);
    QCoro::Task<> setTokens(std::optional<std::string> access, std::optional<std::string> refresh);

    LocalStore& store_;
    QNetworkAccessManager& network_;
    QUrl base_;
    QSslConfiguration tls_;
    std::optional<std::string> access_;
    std::optional<std::string> refresh_;
    std::chrono::milliseconds requestLimit_ = requestLimit;
    std::chrono::milliseconds uploadLimit_ = uploadLimit;
    struct Refresh;
    std::shared_ptr<Refresh> refreshing_;
};

// The answer's text as the service declared its character set (UTF-8 otherwise).
std::string decodeAnswerText(const QByteArray& body, const QString& contentType);
// The decoding rules of every answer.
Json decodeAnswerMap(const std::string& text);

}  // namespace pv
