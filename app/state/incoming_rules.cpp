/*
 * Decides a host's answer to an incoming request in three separate steps: refusals checked before
 * the proof, the lock time after failed proofs, and whether a valid proof is accepted without
 * asking. Nothing here keeps state; counts and times come in through the arguments.
 */
#include "app/state/incoming_rules.h"

#include <algorithm>
#include <array>

namespace pv::incoming_rules {
namespace {
bool contains(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

std::optional<Refusal> refusalBeforeProof(const AppSettings& settings, const Situation& situation)
{
    if (!settings.acceptsIncoming) return Refusal{"incoming_disabled", "incoming_disabled"};
    // The block list wins over the allow list, and an empty allow list admits every caller.
    if (contains(settings.blockList, situation.callerId) ||
        (!settings.allowList.empty() && !contains(settings.allowList, situation.callerId)))
        return Refusal{"blocked", "blocked"};
    if (situation.lockedUntil && situation.now < *situation.lockedUntil)
        return Refusal{"bad_password", "locked_after_failures"};
    if (situation.activeHostSessions >= maxActiveHostSessions) return Refusal{"busy", "busy"};
    return std::nullopt;
}

std::optional<std::chrono::minutes> lockTime(std::int64_t failedAttempts)
{
    static constexpr std::array<std::chrono::minutes, 4> table{std::chrono::minutes(1), std::chrono::minutes(5),
                                                               std::chrono::minutes(15), std::chrono::minutes(60)};
    if (failedAttempts < failuresBeforeLock) return std::nullopt;
    // With 9 failures the index is 4, clamped to 3, giving 60 minutes; with exactly 5 it is 0,
    // giving 1 minute.
    const auto index = std::min<std::int64_t>(failedAttempts - failuresBeforeLock, table.size() - 1);
    return table[static_cast<std::size_t>(index)];
}

bool acceptsAtOnce(ProofResult result, const AppSettings& settings, bool callerIsTrustedContact)
{
    switch (result) {
        // A permanent password accepts regardless of settings, and an invalid proof never does.
        case ProofResult::permanent:
            return true;
        case ProofResult::session:
            return settings.autoAcceptSessionPassword;
        case ProofResult::trusted:
            return settings.trustAccountDevices || callerIsTrustedContact;
        case ProofResult::invalid:
            return false;
    }
    return false;
}

}  // namespace pv::incoming_rules
