/*
 * Keeps each account's contacts as JSON text in the contacts table, with the name copied into its
 * own column for ordering; every method is one statement scoped by account id.
 */
#include "server/store/pg_contact_store.h"

#include "app/util/json_reader.h"
#include "server/store/pg_database.h"

namespace pv::server {

std::vector<Contact> PgContactStore::list(std::string_view accountId)
{
    return db_.run([&](PgConnection& c) {
        // Byte order, as the embedded database sorts, whatever the database's locale.
        const PgResult r = c.exec(
            "SELECT record FROM contacts WHERE account_id = $1 ORDER BY lower(name) COLLATE \"C\", id COLLATE \"C\"",
            {accountId});
        std::vector<Contact> out;
        // Each row becomes a Contact through Contact::fromJson of the stored JSON.
        for (int i = 0; i < r.rows(); ++i) out.push_back(Contact::fromJson(parseJsonObject(r.text(i, 0))));
        return out;
    });
}

std::int64_t PgContactStore::count(std::string_view accountId)
{
    return db_.run([&](PgConnection& c) {
        return c.exec("SELECT count(*) FROM contacts WHERE account_id = $1", {accountId}).integer(0, 0);
    });
}

void PgContactStore::insert(std::string_view accountId, const Contact& contact)
{
    db_.run([&](PgConnection& c) {
        // The (account_id, id) primary key makes a second insert of the same contact throw a
        // PgError.
        c.exec("INSERT INTO contacts (account_id, id, name, record) VALUES ($1,$2,$3,$4)",
               {accountId, contact.id, contact.name, contact.toJson().dump()});
    });
}

bool PgContactStore::update(std::string_view accountId, const Contact& contact)
{
    return db_.run([&](PgConnection& c) {
        // False when the account has no contact with that id; name and record are rewritten
        // together so they stay in step.
        return c.exec("UPDATE contacts SET name = $1, record = $2 WHERE account_id = $3 AND id = $4",
                      {contact.name, contact.toJson().dump(), accountId, contact.id})
                   .affected() == 1;
    });
}

bool PgContactStore::remove(std::string_view accountId, std::string_view contactId)
{
    return db_.run([&](PgConnection& c) {
        // False when nothing matched.
        return c.exec("DELETE FROM contacts WHERE account_id = $1 AND id = $2", {accountId, contactId}).affected() == 1;
    });
}

}  // namespace pv::server
