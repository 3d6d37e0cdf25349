/*
 * Exercises the incoming-connection rules as plain functions, with no widgets or clock.
 * refusalBeforeProof takes the settings and a Situation (caller, optional lock end, current time,
 * active session count) and must return the refusal that comes first by precedence. lockTime turns
 * a failure count into a lock length, and acceptsAtOnce says whether a proof result starts a
 * session without asking the user. Each case is a table row whose name or count is streamed into
 * the failure message.
 */
#include <gtest/gtest.h>

#include "app/state/incoming_rules.h"

namespace pv {
namespace {

using incoming_rules::Refusal;
using incoming_rules::Situation;

// A fixed instant, so the lock ends in the rows are set against it and no outcome depends on the
// real clock.
const DateTime kNow = DateTime::local({2026, 3, 1, 12, 0, 0});

struct RefusalCase {
    const char* name;
    AppSettings settings;
    Situation situation;
    // nullopt means nothing refuses before the proof step.
    std::optional<Refusal> expected;
};

// Starts from default settings and applies one lambda, so each row shows only what it changes.
AppSettings with(std::function<void(AppSettings&)> change)
{
    AppSettings s;
    change(s);
    return s;
}

TEST(IncomingRules, RefusalsComeInTheirOrder)
{
    const std::string caller = "123456782";
    const std::vector<RefusalCase> cases = {
        {"nothing refuses", {}, {caller, std::nullopt, kNow, 0}, std::nullopt},
        {"incoming disabled wins over everything",
         with([&](AppSettings& s) {
             // Every later cause is also present in this row (a blocked caller, an active lock,
             // three sessions), so the expected incoming_disabled shows that this check comes
             // first.
             s.acceptsIncoming = false;
             s.blockList = {caller};
         }),
         {caller, kNow + std::chrono::minutes(5), kNow, 3},
         Refusal{"incoming_disabled", "incoming_disabled"}},
        {"block list", with([&](AppSettings& s) { s.blockList = {caller}; }), {caller, std::nullopt, kNow, 0},
         Refusal{"blocked", "blocked"}},
        {"an allow list without the caller blocks even with an empty block list",
         with([](AppSettings& s) { s.allowList = {"987654321"}; }), {caller, std::nullopt, kNow, 0},
         Refusal{"blocked", "blocked"}},
        {"an allow list with the caller lets it through", with([&](AppSettings& s) { s.allowList = {caller}; }),
         {caller, std::nullopt, kNow, 0}, std::nullopt},
        {"blocked wins over locked and busy", with([&](AppSettings& s) { s.blockList = {caller}; }),
         {caller, kNow + std::chrono::minutes(1), kNow, 3}, Refusal{"blocked", "blocked"}},
        {"locked answers bad_password", {}, {caller, kNow + std::chrono::seconds(1), kNow, 3},
         Refusal{"bad_password", "locked_after_failures"}},
        {"a lock that has run out no longer refuses", {}, {caller, kNow, kNow, 0}, std::nullopt},
        {"three active sessions are busy", {}, {caller, std::nullopt, kNow, 3}, Refusal{"busy", "busy"}},
        {"two active sessions are not", {}, {caller, std::nullopt, kNow, 2}, std::nullopt},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(incoming_rules::refusalBeforeProof(c.settings, c.situation), c.expected) << c.name;
    }
}

TEST(IncomingRules, LockTimesGrowWithTheFailures)
{
    using std::chrono::minutes;
    // Up to four failures lock nothing. From five the lock steps through 1, 5, 15 and 60 minutes,
    // and it stays at 60, as the row for 20 shows.
    const std::vector<std::pair<std::int64_t, std::optional<minutes>>> table = {
        {0, std::nullopt}, {4, std::nullopt}, {5, minutes(1)},   {6, minutes(5)},
        {7, minutes(15)},  {8, minutes(60)},  {20, minutes(60)},
    };
    for (const auto& [failures, lock] : table) EXPECT_EQ(incoming_rules::lockTime(failures), lock) << failures;
}

TEST(IncomingRules, WhatStartsWithoutAskingTheUser)
{
    AppSettings plain;
    AppSettings autoSession = with([](AppSettings& s) { s.autoAcceptSessionPassword = true; });
    AppSettings trustAccount = with([](AppSettings& s) { s.trustAccountDevices = true; });
    // Permanent proof starts at once, and session proof needs autoAcceptSessionPassword. Trusted
    // proof needs either the third argument or trustAccountDevices, and invalid proof never
    // starts, even with both set.
    EXPECT_TRUE(incoming_rules::acceptsAtOnce(ProofResult::permanent, plain, false));
    EXPECT_FALSE(incoming_rules::acceptsAtOnce(ProofResult::session, plain, false));
    EXPECT_TRUE(incoming_rules::acceptsAtOnce(ProofResult::session, autoSession, false));
    EXPECT_FALSE(incoming_rules::acceptsAtOnce(ProofResult::trusted, plain, false));
    EXPECT_TRUE(incoming_rules::acceptsAtOnce(ProofResult::trusted, plain, true));
    EXPECT_TRUE(incoming_rules::acceptsAtOnce(ProofResult::trusted, trustAccount, false));
    EXPECT_FALSE(incoming_rules::acceptsAtOnce(ProofResult::invalid, autoSession, true));
}

}  // namespace
}  // namespace pv
