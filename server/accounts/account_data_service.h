#pragma once

#include "app/util/json.h"
#include "server/accounts/auth_service.h"
#include "server/store/account_store.h"
#include "server/store/contact_store.h"
#include "server/store/history_store.h"

#include <string_view>

namespace pv::server {

// What an account keeps for its user: the address book, the session history and the allow and
// block lists. Bodies are read with the records' own strict readers (a wrong type is refused).
// Thread-safe.
class AccountDataService final {
public:
    struct Limits {
        std::int64_t maxContacts = 10'000;
        std::int64_t maxSessions = 100'000;
        std::size_t maxListIds = 1'000;
    };

    AccountDataService(AccountStore& accounts, ContactStore& contacts, HistoryStore& history, Limits limits)
        : accounts_(accounts), contacts_(contacts), history_(history), limits_(limits)
    {
    }

    Json contacts(const Caller& caller);
    // The server gives the id; an "id" in the body is ignored.
    Json createContact(const Caller& caller, const Json& body);
    Json updateContact(const Caller& caller, std::string_view id, const Json& body);
    // Deleting a contact that is already gone succeeds (the client retries deletions it could not send).
    void deleteContact(const Caller& caller, std::string_view id);

    Json sessions(const Caller& caller);
    void reportSession(const Caller& caller, const Json& body);

    void putBlocklist(const Caller& caller, const Json& body);

private:
    AccountStore& accounts_;
    ContactStore& contacts_;
    HistoryStore& history_;
    Limits limits_;
};

}  // namespace pv::server
