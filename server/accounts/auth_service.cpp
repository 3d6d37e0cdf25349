/*
 * Handles sign-up, password and external sign-in, token refresh, password change and the account's
 * second factor. Tokens are random strings handed to the client once; only their SHA-256 hashes go
 * to the token store, and every later lookup hashes what the client presents. Failed attempts feed
 * two LoginLimiters, both consulted before any password work: one keyed "account:<email>" (and
 * "totp:<id>"), one keyed "address:<client address>". Registrations go through a separate
 * AttemptLimiter under its own mutex, and sweep drops expired sessions and old limiter entries.
 */
#include "server/accounts/auth_service.h"

#include "app/models/account.h"
#include "app/services/crypto/crypto_service.h"
#include "app/util/base64.h"
#include "app/util/json_reader.h"
#include "app/util/secure_random.h"
#include "app/util/uuid.h"
#include "server/accounts/api_error.h"
#include "server/accounts/oauth_verifier.h"
#include "server/accounts/password_hasher.h"
#include "server/accounts/secret_box.h"
#include "server/accounts/totp.h"

#include <algorithm>
#include <cctype>

namespace pv::server {
namespace {

constexpr std::size_t kMinPasswordChars = 8;
constexpr std::size_t kMaxPasswordBytes = 1024;
constexpr const char* kTotpIssuer = "Peraview";

// Tokens are stored and looked up only by this hex digest, so inserts and lookups must both go
// through this function or no session will match.
std::string tokenHash(std::string_view token)
{
    return CryptoService().sha256Hex(toBytes(token));
}

// 256 random bits, URL-safe Base64 without padding.
std::string newToken()
{
    // 32 bytes give 44 Base64 characters ending in one '='; the loop strips it, leaving 43.
    std::string t = base64::encodeUrl(secure_random::bytes(32));
    while (!t.empty() && t.back() == '=') t.pop_back();
    return t;
}

std::string totpPurpose(const std::string& accountId)
{
    // The same purpose string is given when sealing and when opening an account's second-factor
    // secret, so every caller builds it here.
    return "totp:" + accountId;
}

std::string normalizedEmail(std::string text)
{
    // Trims ASCII white space at both ends and lower-cases byte by byte. An all-blank input
    // becomes "": the first erase removes everything, then find_last_not_of yields npos, whose +1
    // wraps to 0.
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A plausible address: one '@' with text on both sides, a dot in the domain, no white space.
void checkEmail(const std::string& email)
{
    const auto at = email.find('@');
    const bool ok = email.size() <= 254 && at != std::string::npos && at > 0 &&
                    email.find('@', at + 1) == std::string::npos && email.find('.', at + 2) != std::string::npos &&
                    email.back() != '.' &&
                    std::none_of(email.begin(), email.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
    if (!ok) throw ApiError(400, "invalid_email", "This e-mail address is not valid.");
}

void checkNewPassword(const std::string& password)
{
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so eight 'é' (16 bytes)
    // meet the minimum, while the maximum is checked in bytes.
    const auto chars = static_cast<std::size_t>(
        std::count_if(password.begin(), password.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
    if (chars < kMinPasswordChars) throw ApiError(400, "weak_password", "The password needs at least 8 characters.");
    if (password.size() > kMaxPasswordBytes) throw ApiError(400, "weak_password", "The password is too long.");
}

std::string checkedLocale(const std::string& locale)
{
    // An absent or empty locale becomes "fr"; otherwise up to 16 letters, '-' or '_' are kept
    // unchanged.
    if (locale.empty()) return "fr";
    const bool ok = locale.size() <= 16 && std::all_of(locale.begin(), locale.end(), [](unsigned char c) {
                        return std::isalpha(c) || c == '-' || c == '_';
                    });
    if (!ok) throw ApiError(400, "bad_request", "\"locale\": expected a language tag such as \"fr\" or \"en\"");
    return locale;
}

Json accountJson(const AccountRecord& a)
{
    Account out;
    out.id = a.id;
    out.email = a.email.value_or("");
    out.displayName = a.displayName;
    out.totpEnabled = a.totpEnabled;
    out.locale = a.locale;
    return out.toJson();
}

std::string required(const JsonReader& r, std::string_view key)
{
    std::string value = r.string(key);
    if (value.empty()) throw ApiError(400, "bad_request", "\"" + std::string(key) + "\" is required");
    return value;
}

}  // namespace

// The address limiter gets its own policy while the account limiter uses the defaults;
// registrations are counted per address over a 3600'000 ms (one hour) window.
AuthService::AuthService(AccountStore& accounts, TokenStore& tokens, const PasswordHasher& hasher,
                         const SecretBox& secrets, OAuthVerifier& oauth, const ServerClock& clock, ServerLog& log,
                         Settings settings)
    : accounts_(accounts),
      tokens_(tokens),
      hasher_(hasher),
      secrets_(secrets),
      oauth_(oauth),
      clock_(clock),
      log_(log),
      settings_(settings),
      accountFailures_(LoginLimiter::Policy{}, clock),
      addressFailures_(LoginLimiter::Policy{20, 1'000, 15 * 60'000, 60 * 60'000}, clock),
      registrations_(settings.registrationsPerHour, 3600'000)
{
}

void AuthService::checkLimiter(const std::string& key) const
{
    // Keys starting with "address:" go to the address limiter, while "account:" and "totp:" keys
    // share the account limiter. A reported wait becomes 429 with that wait as retry_after.
    const LoginLimiter& limiter = key.rfind("address:", 0) == 0 ? addressFailures_ : accountFailures_;
    if (const auto wait = limiter.wait(key))
        throw ApiError(429, "too_many_attempts",
                       "Too many failed attempts: try again in " + std::to_string(*wait) + " s.", *wait);
}

Json AuthService::tokenFields(const std::string& access, const std::string& refresh) const
{
    // expires_in is in seconds: the default 15-minute lifetime gives 900.
    return {{"access_token", access},
            {"refresh_token", refresh},
            {"token_type", "Bearer"},
            {"expires_in", settings_.accessTtlMs / 1000}};
}

Json AuthService::issueTokens(const AccountRecord& account)
{
    const std::int64_t now = clock_.wallMs();
    const std::string access = newToken(), refresh = newToken();
    // Each sign-in opens a new session with a fresh id; the plain tokens exist only in the
    // returned answer.
    tokens_.insert(AuthSession{uuidV4(), account.id, tokenHash(access), tokenHash(refresh), now + settings_.accessTtlMs,
                               now + settings_.refreshTtlMs, now});
    Json answer = tokenFields(access, refresh);
    answer["user"] = accountJson(account);
    return answer;
}

Json AuthService::registerAccount(const Json& body, const std::string& address)
{
    const JsonReader r(body);
    const std::string email = normalizedEmail(r.string("email"));
    const std::string password = r.string("password");
    const std::string locale = checkedLocale(r.string("locale"));
    (void)r.string("fingerprint");  // type-checked; the installation is linked through POST /devices
    // Body validation runs before the registration limiter, so malformed requests do not use up an
    // address's allowance, while a request later refused as a duplicate does.
    checkEmail(email);
    checkNewPassword(password);
    {
        // registrations_ is guarded by this mutex, which sweep also takes; the slow hash below
        // runs after the lock is released.
        std::lock_guard lock(registrationsMutex_);
        if (const auto wait = registrations_.attempt("address:" + address, clock_.steadyMs()))
            throw ApiError(429, "too_many_attempts",
                           "Too many accounts created from this address: try again in " + std::to_string(*wait) + " s.",
                           *wait);
    }
    AccountRecord account;
    account.id = uuidV4();
    account.email = email;
    account.passwordHash = hasher_.hash(password);
    account.locale = locale;
    account.createdAt = clock_.wallMs();
    if (!accounts_.insert(account))
        throw ApiError(409, "email_taken", "An account with this e-mail address already exists.");
    log_.info("account " + account.id + " created");
    return issueTokens(account);
}

Json AuthService::login(const Json& body, const std::string& address)
{
    const JsonReader r(body);
    const std::string email = normalizedEmail(r.string("email"));
    const std::string password = r.string("password");
    const std::string code = r.string("totp");
    const std::string accountKey = "account:" + email;
    const std::string addressKey = "address:" + address;
    // Both limiters are consulted before the store lookup, so a blocked client gets 429 without
    // any password work.
    checkLimiter(addressKey);
    checkLimiter(accountKey);

    // An empty e-mail skips the lookup and is treated like an unknown account.
    const auto account = email.empty() ? std::nullopt : accounts_.findByEmail(email);
    const bool passwordOk = account && account->passwordHash && hasher_.verify(*account->passwordHash, password);
    // When there is no account or no password hash, verify was never called; spendVerifyTime runs
    // the hasher instead, so these paths still go through it.
    if (!account || !account->passwordHash) hasher_.spendVerifyTime(password);
    if (!passwordOk) {
        // A wrong password counts against both the e-mail and the client address.
        accountFailures_.fail(accountKey);
        addressFailures_.fail(addressKey);
        throw ApiError(401, "invalid_credentials", "Wrong e-mail address or password.");
    }
    if (account->totpEnabled) {
        // A right password without a code returns need_totp without touching either limiter; the
        // client then resends with "totp".
        if (code.empty()) return {{"need_totp", true}};
        try {
            // Login refuses codes with 401. checkTotp already counts a wrong code against the
            // account key, and any refusal from it also counts against the address.
            checkTotp(*account, code, 401, accountKey);
        } catch (const ApiError&) {
            addressFailures_.fail(addressKey);
            throw;
        }
    }
    // Only the account counter is reset on success; the address counter keeps its failures.
    accountFailures_.succeed(accountKey);
    // The plain password is known only here, so an outdated hash is replaced during sign-in.
    if (hasher_.needsRehash(*account->passwordHash)) accounts_.setPasswordHash(account->id, hasher_.hash(password));
    return issueTokens(*account);
}

void AuthService::checkTotp(const AccountRecord& account, const std::string& code, unsigned status,
                            const std::string& limiterKey)
{
    // An account without a sealed secret gets the same answer as a wrong code.
    if (!account.totpSecret) throw ApiError(status, "invalid_totp", "Wrong or expired code.");
    const Bytes secret = secrets_.open(*account.totpSecret, totpPurpose(account.id));
    // Codes are matched against the current Unix time in seconds, and the matched step is returned
    // so it can be spent.
    const auto step = totp::matchStep(secret, code, clock_.wallMs() / 1000);
    if (!step) {
        accountFailures_.fail(limiterKey);
        throw ApiError(status, "invalid_totp", "Wrong or expired code.");
    }
    // useTotpStep returning false means the step was already spent; a reuse is refused without
    // counting as a limiter failure.
    if (!accounts_.useTotpStep(account.id, *step))
        throw ApiError(status, "totp_reused", "This code has been used already: wait for the next one.");
}

Json AuthService::oauth(std::string_view provider, const Json& body)
{
    const std::string idToken = required(JsonReader(body), "id_token");
    const ExternalIdentity id = oauth_.verify(provider, idToken);
    // An identity already known by issuer and subject signs in directly; otherwise a new account
    // without a password is created.
    if (auto account = accounts_.findByIdentity(id.issuer, id.subject)) return issueTokens(*account);

    AccountRecord account;
    account.id = uuidV4();
    if (id.email) account.email = normalizedEmail(*id.email);
    // Keeps at most the first 200 bytes of the name.
    account.displayName = id.name.substr(0, 200);
    account.createdAt = clock_.wallMs();
    // An existing account is never taken over by an external sign-in with the same e-mail.
    if ((account.email && accounts_.findByEmail(*account.email)) ||
        !accounts_.insertWithIdentity(account, id.issuer, id.subject))
        throw ApiError(409, "email_taken",
                       "An account with this e-mail address already exists: sign in with its password.");
    log_.info("account " + account.id + " created by " + std::string(provider) + " sign-in");
    return issueTokens(account);
}

Json AuthService::refresh(const Json& body)
{
    const std::string presented = required(JsonReader(body), "refresh_token");
    const std::int64_t now = clock_.wallMs();
    // The replacement tokens are made before rotate so the store can swap the hashes in one call;
    // the presented token is only hashed.
    const std::string access = newToken(), refresh = newToken();
    AuthSession next;
    next.accessHash = tokenHash(access);
    next.refreshHash = tokenHash(refresh);
    next.accessExpiresAt = now + settings_.accessTtlMs;
    next.refreshExpiresAt = now + settings_.refreshTtlMs;
    AuthSession session;
    // rotated answers with the new pair, without the "user" field that issueTokens adds. reused
    // and expired get their own 401 codes, and unknown falls through to invalid_token after the
    // switch.
    switch (tokens_.rotate(tokenHash(presented), next, now, &session)) {
        case TokenStore::RotateOutcome::rotated:
            return tokenFields(access, refresh);
        case TokenStore::RotateOutcome::reused:
            log_.warn("a refresh token was used twice: its sign-in session is revoked");
            throw ApiError(401, "token_reused", "This sign-in has been revoked: sign in again.");
        case TokenStore::RotateOutcome::expired:
            throw ApiError(401, "token_expired", "This sign-in has expired: sign in again.");
        case TokenStore::RotateOutcome::unknown:
            break;
    }
    throw ApiError(401, "invalid_token", "Unknown refresh token: sign in again.");
}

Json AuthService::changePassword(const Caller& caller, const Json& body)
{
    const JsonReader r(body);
    const std::string current = r.string("current_password");
    const std::string next = r.string("new_password");
    const std::string code = r.string("totp");
    const bool revokeOthers = r.boolean("revoke_others");
    const AccountRecord account = accountOf(caller);
    // The key matches login's "account:<email>", so failed current passwords here and failed
    // sign-ins share one counter; accounts without an e-mail fall back to their id.
    const std::string key = "account:" + account.email.value_or(account.id);
    checkLimiter(key);
    // Accounts without a password hash cannot change a password and get 403 wrong_password.
    if (!account.passwordHash || !hasher_.verify(*account.passwordHash, current)) {
        accountFailures_.fail(key);
        throw ApiError(403, "wrong_password", "The current password is wrong.");
    }
    if (account.totpEnabled) {
        if (code.empty()) throw ApiError(403, "totp_required", "Enter the 6-digit code of your authenticator app.");
        checkTotp(account, code, 403, key);
    }
    // The new password is checked only after the current password and the code have passed.
    checkNewPassword(next);
    accounts_.setPasswordHash(account.id, hasher_.hash(next));
    if (revokeOthers) tokens_.removeOthers(account.id, caller.sessionId);

    const std::int64_t now = clock_.wallMs();
    const std::string access = newToken(), refresh = newToken();
    AuthSession renewed;
    // The caller's session keeps its id, but replaceTokens receives fresh hashes for it, and the
    // new pair is returned to the caller.
    renewed.id = caller.sessionId;
    renewed.accountId = account.id;
    renewed.accessHash = tokenHash(access);
    renewed.refreshHash = tokenHash(refresh);
    renewed.accessExpiresAt = now + settings_.accessTtlMs;
    renewed.refreshExpiresAt = now + settings_.refreshTtlMs;
    tokens_.replaceTokens(renewed);
    log_.info("account " + account.id + ": password changed" + (revokeOthers ? ", other sessions signed out" : ""));
    return tokenFields(access, refresh);
}

Json AuthService::totpSetup(const Caller& caller)
{
    const AccountRecord account = accountOf(caller);
    if (account.totpEnabled)
        throw ApiError(409, "totp_enabled", "Two-factor authentication is already on for this account.");
    // Each call draws a new secret and stores it sealed as pending; the plain secret leaves the
    // server only in this answer, as base32 and as an otpauth URL.
    const Bytes secret = secure_random::bytes(totp::kSecretBytes);
    accounts_.setTotpPending(account.id, secrets_.seal(secret, totpPurpose(account.id)));
    return {{"secret", totp::base32(secret)},
            {"otpauth_url", totp::otpauthUrl(kTotpIssuer, account.email.value_or(account.id), secret)}};
}

void AuthService::totpConfirm(const Caller& caller, const Json& body)
{
    const std::string code = required(JsonReader(body), "code");
    const AccountRecord account = accountOf(caller);
    if (account.totpEnabled)
        throw ApiError(409, "totp_enabled", "Two-factor authentication is already on for this account.");
    if (!account.totpPending) throw ApiError(409, "totp_not_started", "Start the two-factor set-up first.");
    // Confirmation failures use a "totp:" key, which checkLimiter sends to the account limiter,
    // apart from the sign-in key.
    const std::string key = "totp:" + account.id;
    checkLimiter(key);
    const Bytes secret = secrets_.open(*account.totpPending, totpPurpose(account.id));
    const auto step = totp::matchStep(secret, code, clock_.wallMs() / 1000);
    if (!step) {
        accountFailures_.fail(key);
        throw ApiError(400, "invalid_totp", "Wrong or expired code.");
    }
    accountFailures_.succeed(key);
    accounts_.enableTotp(account.id, *step);
    log_.info("account " + account.id + ": two-factor authentication on");
}

Json AuthService::me(const Caller& caller)
{
    return accountJson(accountOf(caller));
}

void AuthService::deleteAccount(const Caller& caller)
{
    accounts_.remove(caller.accountId);
    log_.info("account " + caller.accountId + " deleted");
}

Caller AuthService::authenticate(std::string_view authorization)
{
    constexpr std::string_view scheme = "bearer ";
    // The scheme is compared case-insensitively on its first seven bytes. A shorter header gives a
    // prefix that cannot match, leaving the token empty. Extra spaces after the scheme are
    // skipped: "BEARER   abc" yields "abc".
    std::string prefix(authorization.substr(0, scheme.size()));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view token = prefix == scheme ? authorization.substr(scheme.size()) : std::string_view();
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    if (token.empty()) throw ApiError(401, "unauthorized", "Sign in first.");
    const auto session = tokens_.findByAccessHash(tokenHash(token));
    if (!session) throw ApiError(401, "unauthorized", "Sign in first.");
    // An access token counts as expired from its exact expiry millisecond onward.
    if (session->accessExpiresAt <= clock_.wallMs())
        throw ApiError(401, "token_expired", "The access token has expired.");
    return Caller{session->accountId, session->id};
}

AccountRecord AuthService::accountOf(const Caller& caller)
{
    auto account = accounts_.findById(caller.accountId);
    if (!account) throw ApiError(401, "unauthorized", "Sign in first.");
    return *account;
}

void AuthService::sweep()
{
    tokens_.removeExpired(clock_.wallMs());
    accountFailures_.prune();
    addressFailures_.prune();
    // Only registrations_ needs a lock here, the same mutex registerAccount holds.
    std::lock_guard lock(registrationsMutex_);
    registrations_.prune(clock_.steadyMs());
}

}  // namespace pv::server
