/*
 * HTTP client for the account service, built on Qt networking and QCoro coroutines. Each public
 * call builds a JSON body and goes through send. send uses exchange for one round trip, retries
 * once after a token refresh on 401, and turns the answer into a JSON map or an ApiException.
 * Tokens live in access_ and refresh_ and are saved through setTokens. Coroutines hold a QPointer
 * to the client and stop if it is destroyed during an await.
 */
#include "app/services/account/api_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <qcoro/qcoronetworkreply.h>

#include "app/engine/completion.h"
#include "app/engine/debug_log.h"
#include "app/services/account/api_exception.h"
#include "app/services/config/app_config.h"
#include "app/services/store/local_store.h"

namespace pv {

// One refresh in flight. Callers that arrive while it runs park a Completion here and receive its
// result.
struct ApiClient::Refresh {
    std::vector<Completion<bool>> waiters;
};

namespace {

// The value under key when it is a JSON string; a missing key or any other type gives none.
std::optional<std::string> textOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The array under key, or an empty array when the key is missing or not an array, so callers can
// iterate without checks.
Json listOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return Json::array();
    return *it;
}

// Every character outside the unreserved set is encoded, so "a/b" becomes "a%2Fb".
QByteArray escaped(const std::string& segment)
{
    // An id from the service or the user goes into the path: it must stay one segment.
    return QUrl::toPercentEncoding(QString::fromStdString(segment));
}

}  // namespace

// Decodes the body with the charset named in Content-Type when Qt knows that codec; otherwise the
// raw bytes are returned.
std::string decodeAnswerText(const QByteArray& body, const QString& contentType)
{
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // Takes the text after "charset=" (8 characters) up to the next semicolon, trimmed and
        // with quotes removed: text/plain; charset="latin1"; x=y gives latin1.
        QString name = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        QStringDecoder decoder(name.toUtf8().constData());
        if (decoder.isValid()) return QString(decoder.decode(body)).toStdString();
    }
    return body.toStdString();
}

// Always yields an object. Empty text gives {}, text that is not JSON is kept under "raw", and a
// non-object value such as a list is wrapped under "data".
Json decodeAnswerMap(const std::string& text)
{
    if (text.empty()) return Json::object();
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return Json{{"raw", text}};
    if (parsed.is_object()) return parsed;
    return Json{{"data", std::move(parsed)}};
}

ApiClient::ApiClient(LocalStore& store, QNetworkAccessManager& network, QUrl baseUrl, QSslConfiguration tls,
                     QObject* parent)
    : QObject(parent), store_(store), network_(network), base_(std::move(baseUrl)), tls_(std::move(tls))
{
}

// Wakes every caller parked on an unfinished refresh with false, so none is left waiting on a
// destroyed client.
ApiClient::~ApiClient()
{
    if (refreshing_)
        for (auto& w : refreshing_->waiters) w.complete(false);
}

void ApiClient::setLimitsForTests(std::chrono::milliseconds request, std::chrono::milliseconds upload)
{
    requestLimit_ = request;
    uploadLimit_ = upload;
}

// Loads both tokens before assigning either. If the client dies during a load, neither member is
// touched.
QCoro::Task<> ApiClient::init()
{
    QPointer<ApiClient> self(this);
    std::optional<std::string> access = co_await store_.loadAccessToken();
    if (!self) co_return;
    std::optional<std::string> refresh = co_await store_.loadRefreshToken();
    if (!self) co_return;
    access_ = std::move(access);
    refresh_ = std::move(refresh);
}

// The members are set from copies before the store write, so requests started meanwhile already
// use the new tokens.
QCoro::Task<> ApiClient::setTokens(std::optional<std::string> access, std::optional<std::string> refresh)
{
    access_ = access;
    refresh_ = refresh;
    co_await store_.saveAuthTokens(std::move(access), std::move(refresh));
}

// Performs one HTTP round trip and does not judge the status. It refuses an insecure base URL,
// sets TLS, the timeout and the JSON headers, and adds the bearer token only when auth is asked
// for and a token is held. A reply with no HTTP status becomes NetworkError.
QCoro::Task<ApiClient::Reply> ApiClient::exchange(std::string method, std::string path, std::optional<Json> body,
                                                  bool auth, std::chrono::milliseconds limit)
{
    if (auto reason = insecureUrlReason(base_)) throw NetworkError("account service refused: " + reason->toStdString());
    QUrl url(base_.toString(QUrl::StripTrailingSlash) + QString::fromStdString(path));
    QNetworkRequest request(url);
    request.setSslConfiguration(tls_);
    request.setTransferTimeout(static_cast<int>(limit.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-PV-App", "peraview/1.0.0");
    if (auth && access_) request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*access_));

    QByteArray payload;
    // POST, PUT and PATCH always carry a body, "{}" when none is given. DELETE carries one only
    // when given, and GET never does.
    if (method == "POST" || method == "PATCH" || method == "PUT") payload = QByteArray::fromStdString(body ? body->dump() : "{}");
    else if (method == "DELETE" && body) payload = QByteArray::fromStdString(body->dump());

    QNetworkReply* reply = nullptr;
    // PATCH and DELETE go through sendCustomRequest, which lets DELETE carry a body. Any other
    // verb throws logic_error.
    if (method == "GET")
        reply = network_.get(request);
    else if (method == "POST")
        reply = network_.post(request, payload);
    else if (method == "PUT")
        reply = network_.put(request, payload);
    else if (method == "PATCH" || method == "DELETE")
        reply = network_.sendCustomRequest(request, QByteArray::fromStdString(method), payload);
    else
        throw std::logic_error("unsupported method " + method);

    co_await reply;
    Reply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means the server never answered. Timeout and cancellation errors get a fixed
    // message; other failures keep Qt's error text.
    if (!status.isValid()) {
        const std::string error = reply->errorString().toStdString();
        const bool timedOut =
            reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError;
        reply->deleteLater();
        throw NetworkError(timedOut ? "no answer in time" : error);
    }
    // A 4xx or 5xx status still returns normally, and send or runRefresh judge it.
    out.status = status.toInt();
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    out.body = reply->readAll();
    reply->deleteLater();
    co_return out;
}

// Returns the answer map for statuses below 400. A 401 is retried only once, and only when auth
// and retry are set and a refresh token is held; the retry runs with retry off, so a second 401
// cannot loop. An error status becomes ApiException with the service's "code" and "message",
// falling back to "http_<status>" and the reason phrase; a bare 404 gives "http_404".
QCoro::Task<Json> ApiClient::send(std::string method, std::string path, std::optional<Json> body, bool auth,
                                  bool retry, std::chrono::milliseconds limit)
{
    QPointer<ApiClient> self(this);
    Reply reply = co_await exchange(method, path, body, auth, limit);
    // The client was destroyed while the request was in flight, so its members can no longer be
    // read.
    if (!self) throw NetworkError("gone");
    if (reply.status == 401 && auth && retry && refresh_) {
        const bool renewed = co_await refreshSession();
        if (!self) throw NetworkError("gone");
        if (renewed) co_return co_await send(std::move(method), std::move(path), std::move(body), auth, false, limit);
    }
    // Also reached after a failed refresh, in which case the original 401 is thrown.
    const Json map = decodeAnswerMap(decodeAnswerText(reply.body, reply.contentType));
    if (reply.status < 400) co_return map;
    throw ApiException(reply.status, textOf(map, "code").value_or("http_" + std::to_string(reply.status)),
                       textOf(map, "message").value_or(reply.reason.toStdString()));
}

// Coalesces refreshes: only the first caller runs runRefresh, and later callers wait for its
// result. Waiters are completed through the local state pointer, which stays valid after the
// client is gone.
QCoro::Task<bool> ApiClient::refreshSession()
{
    if (refreshing_) {
        Completion<bool> mine;
        refreshing_->waiters.push_back(mine);
        co_return co_await mine;
    }
    QPointer<ApiClient> self(this);
    auto state = std::make_shared<Refresh>();
    refreshing_ = state;
    const bool result = co_await runRefresh();
    if (self && refreshing_ == state) refreshing_.reset();
    for (auto& w : state->waiters) w.complete(result);
    co_return result;
}

// A missing refresh token, a network failure or a 5xx keeps the tokens and returns false. A 4xx,
// or a success without "access_token", clears both tokens. A success stores the new access token
// and the new refresh token, or the old one if the answer has none. Returns whether an access
// token is now held.
QCoro::Task<bool> ApiClient::runRefresh()
{
    QPointer<ApiClient> self(this);
    if (!refresh_) co_return false;
    Reply reply;
    std::string networkError;
    Json body{{"refresh_token", *refresh_}};
    try {
        // auth is false, so the expired access token is not sent as a bearer header.
        reply = co_await exchange("POST", "/auth/refresh", std::move(body), false, requestLimit_);
    } catch (const NetworkError& e) {
        networkError = e.what();
    }
    if (!self) co_return false;
    if (!networkError.empty() || reply.status >= 500) {
        // Not a refusal of the token: a laptop waking without network must not be signed out.
        debugLog("token refresh failed: " + (networkError.empty() ? "status " + std::to_string(reply.status) : networkError));
        co_return false;
    }
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    if (reply.status < 400) {
        const Json map = decodeAnswerMap(decodeAnswerText(reply.body, reply.contentType));
        access = textOf(map, "access_token");
        refresh = textOf(map, "refresh_token");
        if (!refresh) refresh = refresh_;
        if (!access) refresh.reset();
    }
    co_await setTokens(access, refresh);
    co_return access.has_value();
}

// Shared ending of login, registration and OAuth. It stores the answer's tokens (missing ones
// become none), then saves "user" as the account, or none when "user" is absent or not an object.
QCoro::Task<AuthResult> ApiClient::tokenAnswer(Json answer)
{
    QPointer<ApiClient> self(this);
    co_await setTokens(textOf(answer, "access_token"), textOf(answer, "refresh_token"));
    if (!self) co_return AuthResult{};
    AuthResult result;
    const auto user = answer.find("user");
    if (user != answer.end() && user->is_object()) result.user = Account::fromJson(*user);
    co_await store_.saveAccount(result.user);
    co_return result;
}

// An answer whose "need_totp" is exactly true returns AuthResult{nullopt, true} without changing
// the tokens. Any other answer goes to tokenAnswer.
QCoro::Task<AuthResult> ApiClient::login(std::string email, std::string password, std::optional<std::string> totp)
{
    Json body{{"email", email}, {"password", password}};
    if (totp) body["totp"] = *totp;
    // Sent without a bearer token, so a 401 here is never retried through a refresh.
    Json answer = co_await send("POST", "/auth/login", std::move(body), false);
    const auto need = answer.find("need_totp");
    if (need != answer.end() && need->is_boolean() && need->get<bool>()) co_return AuthResult{std::nullopt, true};
    co_return co_await tokenAnswer(std::move(answer));
}

QCoro::Task<AuthResult> ApiClient::registerAccount(std::string email, std::string password, std::string locale,
                                                   std::string fingerprint)
{
    Json body{{"email", email}, {"password", password}, {"locale", locale}, {"fingerprint", fingerprint}};
    Json answer = co_await send("POST", "/auth/register", std::move(body), false);
    co_return co_await tokenAnswer(std::move(answer));
}

QCoro::Task<AuthResult> ApiClient::oauth(std::string provider, std::string idToken)
{
    Json body{{"id_token", idToken}};
    Json answer = co_await send("POST", "/auth/oauth/" + escaped(provider).toStdString(), std::move(body), false);
    co_return co_await tokenAnswer(std::move(answer));
}

// New tokens are stored only when the answer has a refresh token; the access token is then taken
// as given, which may be none.
QCoro::Task<> ApiClient::changePassword(std::string current, std::string next, bool revokeOthers,
                                        std::optional<std::string> totp)
{
    Json body{{"current_password", current}, {"new_password", next}};
    if (totp) body["totp"] = *totp;
    body["revoke_others"] = revokeOthers;
    const Json answer = co_await send("POST", "/auth/password", std::move(body));
    if (const auto refresh = textOf(answer, "refresh_token")) co_await setTokens(textOf(answer, "access_token"), refresh);
}

// Missing or non-string fields come back as empty strings, so both keys are always present.
QCoro::Task<std::map<std::string, std::string>> ApiClient::totpSetup()
{
    Json body = Json::object();
    const Json answer = co_await send("POST", "/auth/totp/setup", std::move(body));
    co_return std::map<std::string, std::string>{{"secret", textOf(answer, "secret").value_or("")},
                                                 {"otpauth_url", textOf(answer, "otpauth_url").value_or("")}};
}

QCoro::Task<> ApiClient::totpConfirm(std::string code)
{
    Json body{{"code", code}};
    co_await send("POST", "/auth/totp/confirm", std::move(body));
}

QCoro::Task<Account> ApiClient::me()
{
    const Json answer = co_await send("GET", "/me");
    co_return Account::fromJson(answer);
}

// The local logout runs only after the service accepts the deletion; an exception from send skips
// it.
QCoro::Task<> ApiClient::deleteAccount()
{
    co_await send("DELETE", "/me");
    co_await logout();
}

// setTokens clears the members before its first await, so requests started later carry no bearer
// token.
QCoro::Task<> ApiClient::logout()
{
    co_await setTokens(std::nullopt, std::nullopt);
    co_await store_.saveAccount(std::nullopt);
}

QCoro::Task<std::vector<Contact>> ApiClient::contacts()
{
    const Json answer = co_await send("GET", "/contacts");
    // Reads "items" when that key exists and "data" otherwise. "data" is also where
    // decodeAnswerMap puts an answer that is a bare JSON list.
    const Json items = answer.contains("items") ? listOf(answer, "items") : listOf(answer, "data");
    std::vector<Contact> out;
    for (const Json& item : items) out.push_back(Contact::fromJson(item));
    co_return out;
}

QCoro::Task<Contact> ApiClient::createContact(Contact contact)
{
    Json body = contact.toJson();
    // The local id is removed from the body, and the contact returned is decoded from the answer.
    body.erase("id");
    const Json answer = co_await send("POST", "/contacts", std::move(body));
    co_return Contact::fromJson(answer);
}

QCoro::Task<Contact> ApiClient::updateContact(Contact contact)
{
    Json body = contact.toJson();
    const Json answer = co_await send("PATCH", "/contacts/" + escaped(contact.id).toStdString(), std::move(body));
    co_return Contact::fromJson(answer);
}

QCoro::Task<> ApiClient::deleteContact(std::string serverId)
{
    co_await send("DELETE", "/contacts/" + escaped(serverId).toStdString());
}

QCoro::Task<std::vector<SessionRecord>> ApiClient::sessions()
{
    const Json answer = co_await send("GET", "/sessions");
    std::vector<SessionRecord> out;
    // Only "items" is read here, unlike contacts; an answer without it gives an empty list.
    for (const Json& item : listOf(answer, "items")) out.push_back(SessionRecord::fromJson(item));
    co_return out;
}

QCoro::Task<> ApiClient::reportSession(SessionRecord record)
{
    Json body = record.toJson();
    // Uses uploadLimit_ instead of the default limit; auth and retry stay on.
    co_await send("POST", "/sessions", std::move(body), true, true, uploadLimit_);
}

QCoro::Task<std::vector<Json>> ApiClient::devices()
{
    const Json answer = co_await send("GET", "/devices");
    std::vector<Json> out;
    // Entries that are not objects are skipped.
    for (const Json& item : listOf(answer, "items"))
        if (item.is_object()) out.push_back(item);
    co_return out;
}

QCoro::Task<> ApiClient::linkDevice(std::string deviceToken, std::string fingerprint)
{
    Json body{{"device_token", deviceToken}, {"fingerprint", fingerprint}};
    co_await send("POST", "/devices", std::move(body));
}

QCoro::Task<> ApiClient::setDeviceTrusted(std::string pvId, bool trusted)
{
    Json body{{"trusted", trusted}};
    co_await send("PATCH", "/devices/" + escaped(pvId).toStdString(), std::move(body));
}

QCoro::Task<> ApiClient::putBlocklist(std::vector<std::string> allow, std::vector<std::string> block)
{
    Json body{{"allow", allow}, {"block", block}};
    co_await send("PUT", "/blocklist", std::move(body));
}

}  // namespace pv
