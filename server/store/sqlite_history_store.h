#pragma once

#include "server/store/history_store.h"

namespace pv::server {

class SqliteDatabase;

// Session histories in the embedded database; each record is kept in its JSON form.
class SqliteHistoryStore final : public HistoryStore {
public:
    explicit SqliteHistoryStore(SqliteDatabase& db) : db_(db) {}

    void add(std::string_view accountId, const SessionRecord& record) override;
    std::vector<SessionRecord> list(std::string_view accountId) override;
    std::int64_t count(std::string_view accountId) override;

private:
    SqliteDatabase& db_;
};

}  // namespace pv::server
