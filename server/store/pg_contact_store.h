#pragma once

#include "server/store/contact_store.h"

namespace pv::server {

class PgDatabase;

// Address books in PostgreSQL; each contact is kept in its JSON form.
class PgContactStore final : public ContactStore {
public:
    explicit PgContactStore(PgDatabase& db) : db_(db) {}

    std::vector<Contact> list(std::string_view accountId) override;
    std::int64_t count(std::string_view accountId) override;
    void insert(std::string_view accountId, const Contact& contact) override;
    bool update(std::string_view accountId, const Contact& contact) override;
    bool remove(std::string_view accountId, std::string_view contactId) override;

private:
    PgDatabase& db_;
};

}  // namespace pv::server
