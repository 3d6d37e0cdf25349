/*
 * Keeps the program's state between runs in two places. Plain data goes to the preferences as
 * JSON, text or integers and is read back leniently. Secrets go to the secure storage through
 * secureRead and secureWrite. Those two bound reads with a timeout, and when the storage fails
 * they fall back to a preferences entry sealed by the data protection. A successful secure write
 * or delete clears the matching fallback entry, so that entry holds a value only while the secure
 * storage could not take it.
 */
#include "app/services/store/local_store.h"

#include "app/engine/debug_log.h"
#include "app/engine/with_timeout.h"
#include "app/services/crypto/crypto_primitives.h"
#include "app/util/base64.h"
#include "app/util/json_reader.h"

#include <exception>

namespace pv {
namespace {

// Each stored item has a fixed key here. remotePasswordKey is only a prefix, completed per device
// in loadRemotePassword and saveRemotePassword.
constexpr const char* settingsKey = "pv.settings";
constexpr const char* contactsKey = "pv.contacts";
constexpr const char* deletedContactsKey = "pv.contacts.deleted";
constexpr const char* historyKey = "pv.history";
constexpr const char* accountKey = "pv.account";
constexpr const char* pvIdKey = "pv.id";
constexpr const char* machineIdKey = "pv.machine_id";
constexpr const char* failedAttemptsKey = "pv.security.failed_attempts";
constexpr const char* connectionLogKey = "pv.connection_log";
constexpr const char* accessTokenKey = "pv.auth.access";
constexpr const char* refreshTokenKey = "pv.auth.refresh";
constexpr const char* deviceTokenKey = "pv.device.token";
constexpr const char* privateKeyKey = "pv.device.private_key";
constexpr const char* publicKeyKey = "pv.device.public_key";
constexpr const char* permanentPasswordHashKey = "pv.security.permanent_password_hash";
constexpr const char* remotePasswordKey = "pv.remote.password";

// Preferences key of the sealed copy of a secret: "pv.auth.access" becomes
// "fallback.pv.auth.access", kept apart from the plain entries.
std::string fallbackKey(const std::string& key)
{
    return "fallback." + key;
}

// Absent → empty. The text must be a JSON array of objects, each a valid record; anything else
// gives an empty list. The stored text stays until the next save.
template <typename Record>
std::vector<Record> readList(Preferences& prefs, const char* key)
{
    const auto text = prefs.getString(key);
    if (!text) return {};
    try {
        const Json json = parseJson(*text);
        if (!json.is_array()) return {};
        std::vector<Record> out;
        out.reserve(json.size());
        for (const Json& item : json) {
            // One item that is not an object, or whose fromJson throws, discards the whole list
            // rather than returning the valid part.
            if (!item.is_object()) return {};
            out.push_back(Record::fromJson(item));
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// Serialises before touching the preferences, so a value that cannot be dumped throws
// PreferencesError and leaves the old entry as it was.
void writeJson(Preferences& prefs, const char* key, const Json& json)
{
    std::string text;
    try {
        text = json.dump();
    } catch (const Json::exception& e) {  // text that is not UTF-8
        throw PreferencesError(std::string("preferences write failed: ") + e.what());
    }
    prefs.setString(key, std::move(text));
}

template <typename Record>
void writeList(Preferences& prefs, const char* key, const std::vector<Record>& records)
{
    // Records are written in vector order, so readList gives them back in the same order.
    Json array = Json::array();
    for (const Record& r : records) array.push_back(r.toJson());
    writeJson(prefs, key, array);
}

// The parsed object under key, or none when absent or not a JSON object.
std::optional<Json> readObject(Preferences& prefs, const char* key)
{
    const auto text = prefs.getString(key);
    if (!text) return std::nullopt;
    try {
        // Malformed text and text that parseJsonObject rejects for not being an object both read
        // as none.
        return parseJsonObject(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Digits of v in base 36, most significant first; the do-while gives "0" for zero. Example: 37 is
// 1·36 + 1, giving "11".
std::string base36(std::uint64_t v)
{
    std::string out;
    do {
        out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
        v /= 36;
    } while (v);
    return out;
}

// A stored key counts only if it is valid Base64 of exactly x25519KeySize bytes; bad Base64 or any
// other length reads as none, like an absent entry.
std::optional<Bytes> decodeKey(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    try {
        Bytes key = base64::decode(*text);
        if (key.size() != crypto::x25519KeySize) return std::nullopt;
        return key;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Keeps references only and does no I/O; nothing is read until an operation runs.
LocalStore::LocalStore(Preferences& preferences, SecureStorage& secure, DataProtection& protection, Clock& clock)
    : prefs_(preferences), secure_(secure), protection_(protection), clock_(clock)
{
}

// --- preferences ---

QCoro::Task<AppSettings> LocalStore::loadSettings()
{
    // Stored text that is not an object, or that AppSettings::fromJson rejects by throwing, falls
    // through to the defaults.
    if (const auto json = readObject(prefs_, settingsKey)) {
        try {
            co_return AppSettings::fromJson(*json);
        } catch (const std::exception&) {
        }
    }
    co_return AppSettings{};
}

QCoro::Task<> LocalStore::saveSettings(AppSettings settings)
{
    writeJson(prefs_, settingsKey, settings.toJson());
    co_return;
}

QCoro::Task<std::vector<Contact>> LocalStore::loadContacts()
{
    co_return readList<Contact>(prefs_, contactsKey);
}

QCoro::Task<> LocalStore::saveContacts(std::vector<Contact> contacts)
{
    writeList(prefs_, contactsKey, contacts);
    co_return;
}

QCoro::Task<std::map<std::string, std::string>> LocalStore::loadDeletedContacts()
{
    std::map<std::string, std::string> out;
    if (const auto json = readObject(prefs_, deletedContactsKey)) {
        for (const auto& [pvId, serverId] : json->items()) out.emplace(pvId, jsonText(serverId));
    }
    co_return out;
}

QCoro::Task<> LocalStore::saveDeletedContacts(std::map<std::string, std::string> deleted)
{
    Json object = Json::object();
    for (const auto& [pvId, serverId] : deleted) object[pvId] = serverId;
    writeJson(prefs_, deletedContactsKey, object);
    co_return;
}

QCoro::Task<std::vector<SessionRecord>> LocalStore::loadHistory()
{
    co_return readList<SessionRecord>(prefs_, historyKey);
}

QCoro::Task<> LocalStore::saveHistory(std::vector<SessionRecord> history)
{
    writeList(prefs_, historyKey, history);
    co_return;
}

QCoro::Task<std::optional<Account>> LocalStore::loadAccount()
{
    if (const auto json = readObject(prefs_, accountKey)) {
        try {
            co_return Account::fromJson(*json);
        } catch (const std::exception&) {
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> LocalStore::saveAccount(std::optional<Account> account)
{
    // Removing the entry, rather than storing something empty, is what makes loadAccount answer
    // none afterwards.
    if (account)
        writeJson(prefs_, accountKey, account->toJson());
    else
        prefs_.remove(accountKey);
    co_return;
}

QCoro::Task<std::optional<std::string>> LocalStore::loadPvId()
{
    co_return prefs_.getString(pvIdKey);
}

QCoro::Task<> LocalStore::savePvId(std::string pvId)
{
    prefs_.setString(pvIdKey, std::move(pvId));
    co_return;
}

QCoro::Task<std::string> LocalStore::machineId()
{
    // An empty stored id counts as absent and is replaced by a new one.
    if (auto stored = prefs_.getString(machineIdKey); stored && !stored->empty()) co_return *stored;
    // Eight bytes, each cut from a fresh clock reading shifted right by its index; the id is their
    // Base64url text followed by the current microseconds in base 36. It is stored, so later calls
    // return the same id.
    Bytes bytes(8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto us = static_cast<std::uint64_t>(clock_.now().microsecondsSinceEpoch());
        bytes[i] = static_cast<std::uint8_t>(us >> i);
    }
    std::string id =
        base64::encodeUrl(bytes) + base36(static_cast<std::uint64_t>(clock_.now().microsecondsSinceEpoch()));
    prefs_.setString(machineIdKey, id);
    co_return id;
}

QCoro::Task<std::int64_t> LocalStore::failedAttempts()
{
    // No stored count reads as zero.
    co_return prefs_.getInt(failedAttemptsKey).value_or(0);
}

QCoro::Task<> LocalStore::setFailedAttempts(std::int64_t count)
{
    prefs_.setInt(failedAttemptsKey, count);
    co_return;
}

// The preferences answer without suspending, so one append's load-append-save cannot interleave with
// another's: appends requested together apply one after another, in call order.
QCoro::Task<> LocalStore::appendConnectionLog(ConnectionLogEntry entry)
{
    auto log = readList<ConnectionLogEntry>(prefs_, connectionLogKey);
    log.push_back(std::move(entry));
    // Keeps only the newest connectionLogLimit entries: with 500 stored, the append makes 501 and
    // the erase drops the first. An unreadable stored log reads as empty, so the append starts a
    // fresh log that replaces it.
    if (log.size() > connectionLogLimit) log.erase(log.begin(), log.end() - connectionLogLimit);
    writeList(prefs_, connectionLogKey, log);
    co_return;
}

QCoro::Task<std::vector<ConnectionLogEntry>> LocalStore::loadConnectionLog()
{
    co_return readList<ConnectionLogEntry>(prefs_, connectionLogKey);
}

// --- secure storage ---

QCoro::Task<> LocalStore::saveAuthTokens(std::optional<std::string> access, std::optional<std::string> refresh)
{
    // The refresh token is written only after the access token's write has finished.
    co_await secureWrite(accessTokenKey, std::move(access));
    co_await secureWrite(refreshTokenKey, std::move(refresh));
}

QCoro::Task<std::optional<std::string>> LocalStore::loadAccessToken()
{
    // secureRead's task is handed straight to the caller to await. Its key parameter is copied
    // into that coroutine's frame, so a temporary key survives suspension.
    return secureRead(accessTokenKey);
}

QCoro::Task<std::optional<std::string>> LocalStore::loadRefreshToken()
{
    return secureRead(refreshTokenKey);
}

QCoro::Task<std::optional<std::string>> LocalStore::loadDeviceToken()
{
    return secureRead(deviceTokenKey);
}

QCoro::Task<> LocalStore::saveDeviceToken(std::optional<std::string> token)
{
    return secureWrite(deviceTokenKey, std::move(token));
}

QCoro::Task<std::optional<DeviceKeyPair>> LocalStore::loadDeviceKeyPair()
{
    // Each co_await on its own line: GCC 12 mishandles one inside a call's arguments or a condition.
    const auto privateText = co_await secureRead(privateKeyKey);
    // The public half is read only when the private half decoded; a pair saved halfway, with the
    // private half alone, loads as none.
    const auto privateKey = decodeKey(privateText);
    if (!privateKey) co_return std::nullopt;
    const auto publicText = co_await secureRead(publicKeyKey);
    const auto publicKey = decodeKey(publicText);
    if (!publicKey) co_return std::nullopt;
    co_return DeviceKeyPair{*privateKey, *publicKey};
}

QCoro::Task<> LocalStore::saveDeviceKeyPair(DeviceKeyPair pair)
{
    // Both halves are stored as Base64 text, the form decodeKey expects when reading back.
    co_await secureWrite(privateKeyKey, base64::encode(pair.privateKey));
    co_await secureWrite(publicKeyKey, base64::encode(pair.publicKey));
}

QCoro::Task<std::optional<std::string>> LocalStore::loadPermanentPasswordHash()
{
    return secureRead(permanentPasswordHashKey);
}

QCoro::Task<> LocalStore::savePermanentPasswordHash(std::optional<std::string> hash)
{
    return secureWrite(permanentPasswordHashKey, std::move(hash));
}

QCoro::Task<std::optional<std::string>> LocalStore::loadRemotePassword(std::string pvId)
{
    // One entry per device: pvId "123" gives "pv.remote.password.123", and its fallback
    // "fallback.pv.remote.password.123".
    return secureRead(std::string(remotePasswordKey) + "." + pvId);
}

QCoro::Task<> LocalStore::saveRemotePassword(std::string pvId, std::optional<std::string> password)
{
    return secureWrite(std::string(remotePasswordKey) + "." + pvId, std::move(password));
}

QCoro::Task<std::optional<std::string>> LocalStore::secureRead(std::string key)
{
    // withTimeout gives an empty result when secureReadLimit passes first. Only the error text is
    // logged, never a value.
    const auto result = co_await withTimeout(clock_, secureReadLimit, secure_.read(key));
    if (!result) {
        debugLog("secure storage read failed: timed out");
    } else if (!result->ok) {
        debugLog("secure storage read failed: " + result->error);
    } else if (result->value) {
        // A read that succeeds with no value still consults the fallback, which may hold a value
        // stored while the secure storage was failing.
        co_return result->value;
    }
    co_return readFallback(key);
}

QCoro::Task<> LocalStore::secureWrite(std::string key, std::optional<std::string> value)
{
    // The storage call is started here and awaited on the next line. A none value becomes a
    // delete, and a failed delete is handled like a failed write.
    auto call = value ? secure_.write(key, *value) : secure_.remove(key);
    const SecureStorageResult result = co_await std::move(call);
    if (!result.ok) {
        debugLog("secure storage write failed: " + result.error);
        // The fallback mirrors the request: a value is sealed there, and a delete removes any
        // sealed copy.
        writeFallback(key, value);
        co_return;
    }
    prefs_.remove(fallbackKey(key));  // an older fallback value must never come back
}

void LocalStore::writeFallback(const std::string& key, const std::optional<std::string>& value)
{
    if (value) {
        std::string sealed;
        try {
            sealed = protection_.protect(*value);
        } catch (const std::exception& e) {
            // Never stored in the clear; the older fallback value goes too.
            debugLog(std::string("secure storage fallback failed: ") + e.what());
            prefs_.remove(fallbackKey(key));
            return;
        }
        // Only the sealed text is stored; readFallback opens it with unprotect.
        prefs_.setString(fallbackKey(key), std::move(sealed));
    } else {
        prefs_.remove(fallbackKey(key));
    }
}

std::optional<std::string> LocalStore::readFallback(const std::string& key)
{
    const auto stored = prefs_.getString(fallbackKey(key));
    if (!stored) return std::nullopt;
    // An entry that unprotect cannot open reads as none; the log names the key, never the value.
    auto plain = protection_.unprotect(*stored);
    if (!plain) debugLog("secure storage fallback failed: the entry of " + key + " does not open");
    return plain;
}

}  // namespace pv
