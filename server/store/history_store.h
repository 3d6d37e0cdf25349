#pragma once

#include "app/models/session_record.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace pv::server {

// The session histories of the accounts. Thread-safe and synchronous; storage failures throw
// std::runtime_error.
class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // A record whose id the account has already is kept as it was (a report sent twice counts once).
    virtual void add(std::string_view accountId, const SessionRecord& record) = 0;
    // Newest first.
    virtual std::vector<SessionRecord> list(std::string_view accountId) = 0;
    virtual std::int64_t count(std::string_view accountId) = 0;
};

}  // namespace pv::server
