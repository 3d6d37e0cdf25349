/*
 * Declares the PostgreSQL implementation of AccountStore; every method is a call on the shared
 * PgDatabase, so the store holds no state but that reference.
 */
#pragma once

#include "server/store/account_store.h"

namespace pv::server {

class PgDatabase;

// Accounts and external identities in PostgreSQL.
class PgAccountStore final : public AccountStore {
public:
    // Stores built on the same PgDatabase share its pool of connections.
    explicit PgAccountStore(PgDatabase& db) : db_(db) {}

    bool insert(const AccountRecord& account) override;
    bool insertWithIdentity(const AccountRecord& account, std::string_view issuer, std::string_view subject) override;
    std::optional<AccountRecord> findById(std::string_view id) override;
    std::optional<AccountRecord> findByEmail(std::string_view email) override;
    std::optional<AccountRecord> findByIdentity(std::string_view issuer, std::string_view subject) override;
    void setPasswordHash(std::string_view id, std::string_view hash) override;
    void setTotpPending(std::string_view id, const std::optional<std::string>& sealedSecret) override;
    void enableTotp(std::string_view id, std::int64_t step) override;
    bool useTotpStep(std::string_view id, std::int64_t step) override;
    void setLists(std::string_view id, const std::vector<std::string>& allow,
                  const std::vector<std::string>& block) override;
    void remove(std::string_view id) override;
    std::int64_t accountCount() override;

private:
    // Not owned: the PgDatabase must outlive this store.
    PgDatabase& db_;
};

}  // namespace pv::server
