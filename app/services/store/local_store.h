#pragma once

#include "app/engine/clock.h"
#include "app/engine/data_protection.h"
#include "app/engine/preferences.h"
#include "app/engine/secure_storage.h"
#include "app/models/account.h"
#include "app/models/app_settings.h"
#include "app/models/connection_log_entry.h"
#include "app/models/contact.h"
#include "app/models/session_record.h"
#include "app/services/crypto/device_key_pair.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// Everything the program remembers between runs, under keys beginning with "pv.": secrets in the
// secure storage, everything else as JSON text (or plain text, or an integer) in the preferences.
//
// Failures:
// - unreadable stored data never reaches the caller: settings read as the defaults, lists and the
//   deleted-contacts map as empty, the account and the key pair as none;
// - a failed preferences write throws PreferencesError to the caller;
// - secure-storage failures never do: a failed secure write is logged ("secure storage write
//   failed: " + error) and the value goes, protected, to the preferences key "fallback." + key; a
//   failed or timed-out read (4 s) is logged ("secure storage read failed: " + error) and the fallback
//   entry is read instead. A successful secure write or delete removes the fallback entry, so an older
//   value can never come back. Values are never logged.
//
// Main thread only. Every operation is a coroutine; the store, its facilities and the clock must
// outlive the calls in progress. Operations on the preferences complete without suspending.
class LocalStore final {
public:
    static constexpr std::chrono::milliseconds secureReadLimit{4000};
    static constexpr std::size_t connectionLogLimit = 500;

    LocalStore(Preferences& preferences, SecureStorage& secure, DataProtection& protection, Clock& clock);

    QCoro::Task<AppSettings> loadSettings();
    QCoro::Task<> saveSettings(AppSettings settings);
    QCoro::Task<std::vector<Contact>> loadContacts();
    QCoro::Task<> saveContacts(std::vector<Contact> contacts);
    // Device ID → server contact id of contacts deleted here whose deletion the server has not confirmed.
    QCoro::Task<std::map<std::string, std::string>> loadDeletedContacts();
    QCoro::Task<> saveDeletedContacts(std::map<std::string, std::string> deleted);
    // Newest first.
    QCoro::Task<std::vector<SessionRecord>> loadHistory();
    QCoro::Task<> saveHistory(std::vector<SessionRecord> history);
    QCoro::Task<std::optional<Account>> loadAccount();
    // None removes the account (signed out).
    QCoro::Task<> saveAccount(std::optional<Account> account);
    QCoro::Task<std::optional<std::string>> loadPvId();
    QCoro::Task<> savePvId(std::string pvId);
    // A locally made identifier, generated and stored on first use; the last fallback of the device
    // identity.
    QCoro::Task<std::string> machineId();
    QCoro::Task<std::int64_t> failedAttempts();
    QCoro::Task<> setFailedAttempts(std::int64_t count);

    // Oldest first, at most 500 entries: appending the 501st drops the oldest.
    QCoro::Task<> appendConnectionLog(ConnectionLogEntry entry);
    QCoro::Task<std::vector<ConnectionLogEntry>> loadConnectionLog();

    // The access token, then the refresh token; none deletes that entry.
    QCoro::Task<> saveAuthTokens(std::optional<std::string> access, std::optional<std::string> refresh);
    QCoro::Task<std::optional<std::string>> loadAccessToken();
    QCoro::Task<std::optional<std::string>> loadRefreshToken();
    QCoro::Task<std::optional<std::string>> loadDeviceToken();
    QCoro::Task<> saveDeviceToken(std::optional<std::string> token);
    // Both halves or none: a pair with a half missing or unreadable loads as none.
    QCoro::Task<std::optional<DeviceKeyPair>> loadDeviceKeyPair();
    QCoro::Task<> saveDeviceKeyPair(DeviceKeyPair pair);
    QCoro::Task<std::optional<std::string>> loadPermanentPasswordHash();
    QCoro::Task<> savePermanentPasswordHash(std::optional<std::string> hash);
    QCoro::Task<std::optional<std::string>> loadRemotePassword(std::string pvId);
    QCoro::Task<> saveRemotePassword(std::string pvId, std::optional<std::string> password);

private:
    QCoro::Task<std::optional<std::string>> secureRead(std::string key);
    // None deletes.
    QCoro::Task<> secureWrite(std::string key, std::optional<std::string> value);
    void writeFallback(const std::string& key, const std::optional<std::string>& value);
    std::optional<std::string> readFallback(const std::string& key);

    Preferences& prefs_;
    SecureStorage& secure_;
    DataProtection& protection_;
    Clock& clock_;
};

}  // namespace pv
