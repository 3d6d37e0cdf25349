#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace pv::server {

// Connection requests between two devices, by request ID. A pending request lives until the host's
// answer deadline; an accepted one until it has been idle too long; after a "bye" it lingers a few
// seconds so that a crossing "bye" from the other side is still delivered. Not thread-safe.
class RequestTable final {
public:
    struct Timing {
        std::int64_t answerDeadlineMs = 70'000;   // the host's 60 s countdown plus slack
        std::int64_t idleMs = 4LL * 3600 * 1000;  // accepted, no relayed message for this long
        std::int64_t closingMs = 10'000;          // after a "bye" or a refusal
    };

    struct Request {
        std::string controllerId;
        std::string hostId;
        bool accepted = false;
        bool answered = false;
        std::int64_t expiresAtMs = 0;
        std::string remoteNode;  // the node of the other device, when it is not this one
    };

    explicit RequestTable(Timing timing) : timing_(timing) {}

    // False when the ID is already in use.
    bool add(const std::string& req, std::string controllerId, std::string hostId, std::int64_t nowMs,
             std::string remoteNode = {});
    // Forgets it at once.
    void remove(const std::string& req) { requests_.erase(req); }
    // The live request, or nullptr (an expired one is removed here).
    Request* find(const std::string& req, std::int64_t nowMs);

    void accept(Request& r, std::int64_t nowMs);
    // Relayed traffic keeps an accepted request alive.
    void touch(Request& r, std::int64_t nowMs);
    // A refusal or a "bye": gone after the closing delay.
    void closeSoon(Request& r, std::int64_t nowMs);

    void sweep(std::int64_t nowMs);
    std::size_t size() const { return requests_.size(); }

private:
    Timing timing_;
    std::unordered_map<std::string, Request> requests_;
};

}  // namespace pv::server
