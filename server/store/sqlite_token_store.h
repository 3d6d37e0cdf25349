/*
 * Declares the SQLite-backed TokenStore. Every method works through a referenced SqliteDatabase
 * that the owner keeps alive, and rotate reports through RotateOutcome and the optional out
 * session.
 */
#pragma once

#include "server/store/token_store.h"

namespace pv::server {

class SqliteDatabase;

// Sign-in sessions in the embedded database.
class SqliteTokenStore final : public TokenStore {
public:
    explicit SqliteTokenStore(SqliteDatabase& db) : db_(db) {}

    void insert(const AuthSession& session) override;
    std::optional<AuthSession> findByAccessHash(std::string_view accessHash) override;
    RotateOutcome rotate(std::string_view presentedRefreshHash, const AuthSession& next, std::int64_t nowMs,
                         AuthSession* out) override;
    void replaceTokens(const AuthSession& session) override;
    void remove(std::string_view sessionId) override;
    void removeOthers(std::string_view accountId, std::string_view keepSessionId) override;
    std::int64_t removeExpired(std::int64_t nowMs) override;

private:
    SqliteDatabase& db_;
};

}  // namespace pv::server
