#pragma once

#include "app/models/app_settings.h"
#include "app/services/crypto/proof_result.h"
#include "app/util/date_time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// The rules by which a host answers a connection request before and after checking its proof.
// Pure functions; the application controller applies them in order.
namespace incoming_rules {

inline constexpr int maxActiveHostSessions = 3;
inline constexpr std::int64_t failuresBeforeLock = 5;

// A refusal: the reason sent to the caller and the detail written to the connection log.
struct Refusal {
    std::string reason;
    std::string logDetail;
    bool operator==(const Refusal&) const = default;
};

// What the checks made before the proof look at.
struct Situation {
    std::string callerId;
    std::optional<DateTime> lockedUntil;
    DateTime now;
    int activeHostSessions = 0;  // connected or connecting
};

// The first rule that refuses, in order: incoming disabled, blocked (block list, or an allow list
// without the caller), locked after failures, busy. None: go on and check the proof.
std::optional<Refusal> refusalBeforeProof(const AppSettings& settings, const Situation& situation);

// How long the given count of consecutive failures locks incoming requests: none below five, then
// 1, 5, 15 and 60 minutes for the 5th, 6th, 7th and every later one.
std::optional<std::chrono::minutes> lockTime(std::int64_t failedAttempts);

// Whether a request with a valid proof starts without asking the user.
bool acceptsAtOnce(ProofResult result, const AppSettings& settings, bool callerIsTrustedContact);

}  // namespace incoming_rules
}  // namespace pv
