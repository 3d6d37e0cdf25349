/*
 * Keeps accounts in the accounts table, borrowing a pooled connection from PgDatabase for each
 * call and a transaction where two statements must land together. One column list serves every
 * read and the insert, and the allow and block lists are stored as JSON array text. A taken e-mail
 * comes back as false, not as an error.
 */
#include "server/store/pg_account_store.h"

#include "app/util/json.h"
#include "server/store/pg_database.h"

namespace pv::server {
namespace {

// The order is binding: one() reads columns 0 to 11 and insertRow binds $1 to $12 in this order,
// so a new column goes into all three at the same place.
#define PV_ACCOUNT_COLUMNS                                                                                      \
    "id, email, password_hash, display_name, locale, totp_enabled, totp_secret, totp_pending, totp_last_step, " \
    "allow_list, block_list, created_at"

std::string listText(const std::vector<std::string>& list)
{
    return Json(list).dump();
}

// Text that is not a JSON array yields an empty list, and non-string items are dropped:
// ["a",3,"b"] reads as {"a","b"}.
std::vector<std::string> readList(const std::string& text)
{
    const Json j = Json::parse(text, nullptr, false);
    std::vector<std::string> out;
    if (!j.is_array()) return out;
    for (const Json& item : j)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Reads the first row only; no row means no account, and the nullable columns turn SQL NULL into
// nullopt.
std::optional<AccountRecord> one(const PgResult& r)
{
    if (r.empty()) return std::nullopt;
    AccountRecord a;
    a.id = r.text(0, 0);
    a.email = r.optionalText(0, 1);
    a.passwordHash = r.optionalText(0, 2);
    a.displayName = r.text(0, 3);
    a.locale = r.text(0, 4);
    a.totpEnabled = r.boolean(0, 5);
    a.totpSecret = r.optionalText(0, 6);
    a.totpPending = r.optionalText(0, 7);
    a.totpLastStep = r.integer(0, 8);
    a.allowList = readList(r.text(0, 9));
    a.blockList = readList(r.text(0, 10));
    a.createdAt = r.integer(0, 11);
    return a;
}

// False when the e-mail is taken.
bool insertRow(PgConnection& c, const AccountRecord& a)
{
    try {
        c.exec("INSERT INTO accounts (" PV_ACCOUNT_COLUMNS ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)",
               {a.id, a.email, a.passwordHash, a.displayName, a.locale, a.totpEnabled, a.totpSecret, a.totpPending,
                a.totpLastStep, listText(a.allowList), listText(a.blockList), a.createdAt});
    } catch (const PgError& e) {
        // Only a clash on the e-mail's unique constraint means taken; a duplicate id or any other
        // failure is rethrown.
        if (e.uniqueViolation() && e.constraint() == "accounts_email_key") return false;
        throw;
    }
    return true;
}

}  // namespace

bool PgAccountStore::insert(const AccountRecord& account)
{
    return db_.run([&](PgConnection& c) { return insertRow(c, account); });
}

bool PgAccountStore::insertWithIdentity(const AccountRecord& account, std::string_view issuer, std::string_view subject)
{
    // A taken e-mail writes nothing and returns false. A failing identity insert, such as an
    // issuer and subject pair already present, throws and rolls back the account row too.
    return db_.transaction([&](PgConnection& c) {
        if (!insertRow(c, account)) return false;
        c.exec("INSERT INTO identities (issuer, subject, account_id) VALUES ($1,$2,$3)", {issuer, subject, account.id});
        return true;
    });
}

std::optional<AccountRecord> PgAccountStore::findById(std::string_view id)
{
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_ACCOUNT_COLUMNS " FROM accounts WHERE id = $1", {id}));
    });
}

std::optional<AccountRecord> PgAccountStore::findByEmail(std::string_view email)
{
    return db_.run([&](PgConnection& c) {
        return one(c.exec("SELECT " PV_ACCOUNT_COLUMNS " FROM accounts WHERE email = $1", {email}));
    });
}

std::optional<AccountRecord> PgAccountStore::findByIdentity(std::string_view issuer, std::string_view subject)
{
    return db_.run([&](PgConnection& c) {
        // With no identity for the pair the subquery yields NULL, which matches no id, so the
        // result is nullopt.
        return one(c.exec("SELECT " PV_ACCOUNT_COLUMNS
                          " FROM accounts WHERE id = (SELECT account_id FROM identities WHERE issuer = $1 AND "
                          "subject = $2)",
                          {issuer, subject}));
    });
}

void PgAccountStore::setPasswordHash(std::string_view id, std::string_view hash)
{
    db_.run([&](PgConnection& c) { c.exec("UPDATE accounts SET password_hash = $1 WHERE id = $2", {hash, id}); });
}

void PgAccountStore::setTotpPending(std::string_view id, const std::optional<std::string>& sealedSecret)
{
    db_.run([&](PgConnection& c) {
        c.exec("UPDATE accounts SET totp_pending = $1 WHERE id = $2", {sealedSecret, id});
    });
}

void PgAccountStore::enableTotp(std::string_view id, std::int64_t step)
{
    db_.run([&](PgConnection& c) {
        // Acts only when a secret is pending, which becomes the active one; the recorded step
        // makes useTotpStep accept only later steps.
        c.exec(
            "UPDATE accounts SET totp_secret = totp_pending, totp_pending = NULL, totp_enabled = TRUE, "
            "totp_last_step = $1 WHERE id = $2 AND totp_pending IS NOT NULL",
            {step, id});
    });
}

bool PgAccountStore::useTotpStep(std::string_view id, std::int64_t step)
{
    return db_.run([&](PgConnection& c) {
        // Check and write in one statement: the step must be strictly greater than the stored one.
        // With 100 stored, step 100 returns false; 101 returns true and stores 101.
        return c.exec("UPDATE accounts SET totp_last_step = $1 WHERE id = $2 AND totp_last_step < $1", {step, id})
                   .affected() == 1;
    });
}

void PgAccountStore::setLists(std::string_view id, const std::vector<std::string>& allow,
                              const std::vector<std::string>& block)
{
    db_.run([&](PgConnection& c) {
        c.exec("UPDATE accounts SET allow_list = $1, block_list = $2 WHERE id = $3",
               {listText(allow), listText(block), id});
    });
}

void PgAccountStore::remove(std::string_view id)
{
    db_.transaction([&](PgConnection& c) {
        // devices.account_id has no foreign key, so linked devices are detached by hand in the
        // same transaction as the delete.
        c.exec("UPDATE devices SET account_id = NULL, fingerprint = '', linked_at = NULL WHERE account_id = $1", {id});
        // Identities, sessions, retired tokens, contacts and history follow by ON DELETE CASCADE.
        c.exec("DELETE FROM accounts WHERE id = $1", {id});
    });
}

std::int64_t PgAccountStore::accountCount()
{
    return db_.run([](PgConnection& c) { return c.exec("SELECT count(*) FROM accounts").integer(0, 0); });
}

}  // namespace pv::server
