#pragma once

#include "app/models/contact.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace pv::server {

// The address books of the accounts. Thread-safe and synchronous; storage failures throw
// std::runtime_error.
class ContactStore {
public:
    virtual ~ContactStore() = default;

    // Sorted by name in lower case, then id.
    virtual std::vector<Contact> list(std::string_view accountId) = 0;
    virtual std::int64_t count(std::string_view accountId) = 0;
    virtual void insert(std::string_view accountId, const Contact& contact) = 0;
    // False when the account has no contact with this id.
    virtual bool update(std::string_view accountId, const Contact& contact) = 0;
    virtual bool remove(std::string_view accountId, std::string_view contactId) = 0;
};

}  // namespace pv::server
