#include "server/accounts/trust_policy.h"

#include <gtest/gtest.h>

namespace pv::server {
namespace {

TEST(TrustPolicyTest, DecisionTable)
{
    struct Row {
        bool linked, optedIn, twoFactor;
        bool trusted;
        const char* reason;
    };
    const Row rows[] = {
        {false, false, false, false, "account_required"},
        {false, true, false, false, "account_required"},
        {false, true, true, false, "account_required"},
        {true, false, false, false, "totp_required"},
        {true, true, false, false, "totp_required"},
        {true, false, true, false, "not_opted_in"},
        {true, true, true, true, ""},
    };
    for (const Row& r : rows) {
        const auto d = TrustPolicy::decide({r.linked, r.optedIn, r.twoFactor});
        EXPECT_EQ(d.trusted, r.trusted) << r.linked << r.optedIn << r.twoFactor;
        EXPECT_EQ(d.reason, r.reason) << r.linked << r.optedIn << r.twoFactor;
    }
}

// linked/unlinked × opt-in × two-factor × same/different account, for a "trusted" connect.
TEST(TrustPolicyTest, TrustedConnectTable)
{
    int relayed = 0;
    for (const bool callerLinked : {false, true})
        for (const bool hostLinked : {false, true})
            for (const bool optedIn : {false, true})
                for (const bool twoFactor : {false, true})
                    for (const bool sameAccount : {false, true}) {
                        DeviceRecord caller, host;
                        caller.pvId = "111111118";
                        host.pvId = "222222226";
                        if (callerLinked) caller.accountId = "acct-a";
                        if (hostLinked) host.accountId = sameAccount ? "acct-a" : "acct-b";
                        host.trustedOptIn = optedIn;
                        const bool allowed =
                            TrustPolicy::allowsTrustedConnect(caller, host, {hostLinked, optedIn, twoFactor});
                        const bool expected = callerLinked && hostLinked && optedIn && twoFactor && sameAccount;
                        EXPECT_EQ(allowed, expected)
                            << callerLinked << hostLinked << optedIn << twoFactor << sameAccount;
                        relayed += allowed;
                    }
    EXPECT_EQ(relayed, 1);

    // A device never connects to itself this way.
    DeviceRecord self;
    self.pvId = "111111118";
    self.accountId = "acct-a";
    EXPECT_FALSE(TrustPolicy::allowsTrustedConnect(self, self, {true, true, true}));
}

}  // namespace
}  // namespace pv::server
