/*
 * Keeps accounts in the embedded SQLite database through SqliteDatabase, turning rows into
 * AccountRecord values and back. Allow and block lists are stored as JSON arrays of strings.
 * kColumns fixes the column order that readAccount reads and insertRow binds. Single statements
 * run under locked(), while the steps that must succeed or fail together, creating an account with
 * its identity and removing an account, run in transaction().
 */
#include "server/store/sqlite_account_store.h"

#include "app/util/json.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {
namespace {

const char* const kColumns =
    "id, email, password_hash, display_name, locale, totp_enabled, totp_secret, totp_pending, totp_last_step, "
    "allow_list, block_list, created_at";

std::string listText(const std::vector<std::string>& list)
{
    return Json(list).dump();
}

// Tolerates bad stored text: unparsable JSON or a non-array gives an empty list, and non-string
// items are dropped, so ["a", 1] reads as ["a"].
std::vector<std::string> readList(const std::string& text)
{
    const Json j = Json::parse(text, nullptr, false);
    std::vector<std::string> out;
    if (!j.is_array()) return out;
    for (const Json& item : j)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Column indexes follow kColumns; the columns that may be NULL (email, password hash, TOTP secret
// and pending secret) are read with optionalText.
AccountRecord readAccount(const SqliteStatement& s)
{
    AccountRecord a;
    a.id = s.text(0);
    a.email = s.optionalText(1);
    a.passwordHash = s.optionalText(2);
    a.displayName = s.text(3);
    a.locale = s.text(4);
    a.totpEnabled = s.integer(5) != 0;
    a.totpSecret = s.optionalText(6);
    a.totpPending = s.optionalText(7);
    a.totpLastStep = s.integer(8);
    a.allowList = readList(s.text(9));
    a.blockList = readList(s.text(10));
    a.createdAt = s.integer(11);
    return a;
}

// False when a UNIQUE constraint (the e-mail) refused the row.
bool insertRow(sqlite3* db, const AccountRecord& a)
{
    // The binds below must keep the order of kColumns: twelve values for twelve placeholders.
    SqliteStatement s(db, std::string("INSERT INTO accounts (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(a.id).bindNullable(a.email).bindNullable(a.passwordHash).bind(a.displayName).bind(a.locale);
    s.bind(a.totpEnabled).bindNullable(a.totpSecret).bindNullable(a.totpPending).bind(a.totpLastStep);
    s.bind(listText(a.allowList)).bind(listText(a.blockList)).bind(a.createdAt);
    return s.stepUnlessConstraint();
}

// The second value is bound only when it is non-empty, so a where clause with two placeholders
// needs a non-empty b. Returns the first matching row or nullopt.
std::optional<AccountRecord> findOne(sqlite3* db, const std::string& where, std::string_view a, std::string_view b = {})
{
    SqliteStatement s(db, std::string("SELECT ") + kColumns + " FROM accounts WHERE " + where);
    s.bind(a);
    if (!b.empty()) s.bind(b);
    if (!s.step()) return std::nullopt;
    return readAccount(s);
}

}  // namespace

bool SqliteAccountStore::insert(const AccountRecord& account)
{
    return db_.locked([&](sqlite3* db) { return insertRow(db, account); });
}

bool SqliteAccountStore::insertWithIdentity(const AccountRecord& account, std::string_view issuer,
                                            std::string_view subject)
{
    return db_.transaction([&](sqlite3* db) {
        // A refused account row ends the transaction normally, returning false without adding the
        // identity.
        if (!insertRow(db, account)) return false;
        SqliteStatement s(db, "INSERT INTO identities (issuer, subject, account_id) VALUES (?,?,?)");
        s.bind(issuer).bind(subject).bind(account.id);
        s.step();
        return true;
    });
}

std::optional<AccountRecord> SqliteAccountStore::findById(std::string_view id)
{
    return db_.locked([&](sqlite3* db) { return findOne(db, "id = ?", id); });
}

std::optional<AccountRecord> SqliteAccountStore::findByEmail(std::string_view email)
{
    return db_.locked([&](sqlite3* db) { return findOne(db, "email = ?", email); });
}

std::optional<AccountRecord> SqliteAccountStore::findByIdentity(std::string_view issuer, std::string_view subject)
{
    return db_.locked([&](sqlite3* db) {
        // The subquery yields at most one account id because (issuer, subject) is the primary key
        // of identities.
        return findOne(db, "id = (SELECT account_id FROM identities WHERE issuer = ? AND subject = ?)", issuer,
                       subject);
    });
}

void SqliteAccountStore::setPasswordHash(std::string_view id, std::string_view hash)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "UPDATE accounts SET password_hash = ? WHERE id = ?");
        s.bind(hash).bind(id);
        s.step();
    });
}

void SqliteAccountStore::setTotpPending(std::string_view id, const std::optional<std::string>& sealedSecret)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "UPDATE accounts SET totp_pending = ? WHERE id = ?");
        s.bindNullable(sealedSecret).bind(id);
        s.step();
    });
}

void SqliteAccountStore::enableTotp(std::string_view id, std::int64_t step)
{
    db_.locked([&](sqlite3* db) {
        // Moves the pending secret into place only when one is pending, so a call without an
        // earlier setTotpPending changes nothing.
        SqliteStatement s(db,
                          "UPDATE accounts SET totp_secret = totp_pending, totp_pending = NULL, totp_enabled = 1, "
                          "totp_last_step = ? WHERE id = ? AND totp_pending IS NOT NULL");
        s.bind(step).bind(id);
        s.step();
    });
}

bool SqliteAccountStore::useTotpStep(std::string_view id, std::int64_t step)
{
    return db_.locked([&](sqlite3* db) {
        // Accepts a step only if it is newer than the last one used, so a code cannot serve twice:
        // with last step 100, step 100 returns false, while 101 returns true and is stored.
        SqliteStatement s(db, "UPDATE accounts SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?");
        s.bind(step).bind(id).bind(step);
        s.step();
        return sqlite3_changes(db) == 1;
    });
}

void SqliteAccountStore::setLists(std::string_view id, const std::vector<std::string>& allow,
                                  const std::vector<std::string>& block)
{
    db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "UPDATE accounts SET allow_list = ?, block_list = ? WHERE id = ?");
        s.bind(listText(allow)).bind(listText(block)).bind(id);
        s.step();
    });
}

void SqliteAccountStore::remove(std::string_view id)
{
    db_.transaction([&](sqlite3* db) {
        // Devices are detached rather than deleted, within the same transaction as the account
        // deletion, so a failure leaves both the devices and the account as they were.
        SqliteStatement unlink(db,
                               "UPDATE devices SET account_id = NULL, fingerprint = '', linked_at = NULL "
                               "WHERE account_id = ?");
        unlink.bind(id);
        unlink.step();
        // Identities, sessions, retired tokens, contacts and history follow by ON DELETE CASCADE.
        SqliteStatement s(db, "DELETE FROM accounts WHERE id = ?");
        s.bind(id);
        s.step();
    });
}

std::int64_t SqliteAccountStore::accountCount()
{
    return db_.locked([](sqlite3* db) {
        SqliteStatement s(db, "SELECT count(*) FROM accounts");
        s.step();
        return s.integer(0);
    });
}

}  // namespace pv::server
