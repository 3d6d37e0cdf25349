/*
 * Keeps each account's contacts in the embedded database, one row per contact with its name copied
 * beside its JSON record. Each call runs one statement under SqliteDatabase::locked. update and
 * remove report whether exactly one row changed, so a missing contact gives false.
 */
#include "server/store/sqlite_contact_store.h"

#include "app/util/json_reader.h"
#include "server/store/sqlite_database.h"
#include "server/store/sqlite_statement.h"

namespace pv::server {

std::vector<Contact> SqliteContactStore::list(std::string_view accountId)
{
    return db_.locked([&](sqlite3* db) {
        // Sorts by the lowercased name column, which insert and update keep equal to the contact's
        // name, then by id so that equal names keep a fixed order.
        SqliteStatement s(db, "SELECT record FROM contacts WHERE account_id = ? ORDER BY lower(name), id");
        s.bind(accountId);
        std::vector<Contact> out;
        while (s.step()) out.push_back(Contact::fromJson(parseJsonObject(s.text(0))));
        return out;
    });
}

std::int64_t SqliteContactStore::count(std::string_view accountId)
{
    return db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "SELECT count(*) FROM contacts WHERE account_id = ?");
        s.bind(accountId);
        s.step();
        return s.integer(0);
    });
}

void SqliteContactStore::insert(std::string_view accountId, const Contact& c)
{
    db_.locked([&](sqlite3* db) {
        // The name gets its own column so that list can sort without parsing the JSON.
        SqliteStatement s(db, "INSERT INTO contacts (account_id, id, name, record) VALUES (?,?,?,?)");
        s.bind(accountId).bind(c.id).bind(c.name).bind(c.toJson().dump());
        s.step();
    });
}

bool SqliteContactStore::update(std::string_view accountId, const Contact& c)
{
    return db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "UPDATE contacts SET name = ?, record = ? WHERE account_id = ? AND id = ?");
        s.bind(c.name).bind(c.toJson().dump()).bind(accountId).bind(c.id);
        s.step();
        return sqlite3_changes(db) == 1;
    });
}

bool SqliteContactStore::remove(std::string_view accountId, std::string_view contactId)
{
    return db_.locked([&](sqlite3* db) {
        SqliteStatement s(db, "DELETE FROM contacts WHERE account_id = ? AND id = ?");
        s.bind(accountId).bind(contactId);
        s.step();
        return sqlite3_changes(db) == 1;
    });
}

}  // namespace pv::server
