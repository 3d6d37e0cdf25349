/*
 * Declares the PostgreSQL token store, which implements seven TokenStore overrides on a PgDatabase
 * reached through a reference taken at construction, so the database must outlive the store.
 */
#pragma once

#include "server/store/token_store.h"

namespace pv::server {

class PgDatabase;

// Sign-in sessions in PostgreSQL.
class PgTokenStore final : public TokenStore {
public:
    explicit PgTokenStore(PgDatabase& db) : db_(db) {}

    void insert(const AuthSession& session) override;
    std::optional<AuthSession> findByAccessHash(std::string_view accessHash) override;
    RotateOutcome rotate(std::string_view presentedRefreshHash, const AuthSession& next, std::int64_t nowMs,
                         AuthSession* out) override;
    void replaceTokens(const AuthSession& session) override;
    void remove(std::string_view sessionId) override;
    void removeOthers(std::string_view accountId, std::string_view keepSessionId) override;
    std::int64_t removeExpired(std::int64_t nowMs) override;

private:
    PgDatabase& db_;
};

}  // namespace pv::server
