#pragma once

#include "server/store/history_store.h"

namespace pv::server {

class PgDatabase;

// Session histories in PostgreSQL; each record is kept in its JSON form.
class PgHistoryStore final : public HistoryStore {
public:
    explicit PgHistoryStore(PgDatabase& db) : db_(db) {}

    void add(std::string_view accountId, const SessionRecord& record) override;
    std::vector<SessionRecord> list(std::string_view accountId) override;
    std::int64_t count(std::string_view accountId) override;

private:
    PgDatabase& db_;
};

}  // namespace pv::server
