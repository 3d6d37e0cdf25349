#pragma once

#include "server/store/account_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// Where the service keeps accounts and their external identities. Thread-safe and synchronous;
// storage failures throw std::runtime_error. Implementations: SQLite and PostgreSQL.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // False when the e-mail is taken (e-mails are compared in lower case, as stored).
    virtual bool insert(const AccountRecord& account) = 0;
    // With an external identity (issuer, subject) in one step; false when the e-mail is taken.
    virtual bool insertWithIdentity(const AccountRecord& account, std::string_view issuer,
                                    std::string_view subject) = 0;

    virtual std::optional<AccountRecord> findById(std::string_view id) = 0;
    virtual std::optional<AccountRecord> findByEmail(std::string_view email) = 0;
    virtual std::optional<AccountRecord> findByIdentity(std::string_view issuer, std::string_view subject) = 0;

    virtual void setPasswordHash(std::string_view id, std::string_view hash) = 0;
    virtual void setTotpPending(std::string_view id, const std::optional<std::string>& sealedSecret) = 0;
    // Moves the pending secret in place and turns two-factor on, with `step` as the last used code.
    virtual void enableTotp(std::string_view id, std::int64_t step) = 0;
    // Records `step` as the last accepted code unless a code of this step or a later one was
    // accepted already; false then (the code is a replay).
    virtual bool useTotpStep(std::string_view id, std::int64_t step) = 0;
    virtual void setLists(std::string_view id, const std::vector<std::string>& allow,
                          const std::vector<std::string>& block) = 0;

    // Removes the account with its identities, sign-in sessions, contacts and history, and unlinks
    // its devices, all at once.
    virtual void remove(std::string_view id) = 0;

    virtual std::int64_t accountCount() = 0;
};

}  // namespace pv::server
