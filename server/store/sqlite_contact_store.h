#pragma once

#include "server/store/contact_store.h"

namespace pv::server {

class SqliteDatabase;

// Address books in the embedded database; each contact is kept in its JSON form.
class SqliteContactStore final : public ContactStore {
public:
    explicit SqliteContactStore(SqliteDatabase& db) : db_(db) {}

    std::vector<Contact> list(std::string_view accountId) override;
    std::int64_t count(std::string_view accountId) override;
    void insert(std::string_view accountId, const Contact& contact) override;
    bool update(std::string_view accountId, const Contact& contact) override;
    bool remove(std::string_view accountId, std::string_view contactId) override;

private:
    SqliteDatabase& db_;
};

}  // namespace pv::server
