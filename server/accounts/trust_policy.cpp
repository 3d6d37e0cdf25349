/*
 * Decides from the stored device and account records whether a device may be reached without a
 * password. factsOf gathers the three facts, and decide checks them in a fixed order.
 * trustedConnect loads both devices and also requires that they belong to the same account and are
 * two different devices.
 */
#include "server/accounts/trust_policy.h"

namespace pv::server {

TrustPolicy::Decision TrustPolicy::decide(const Facts& f)
{
    // The checks run in order, so the reason names the first missing fact: an unlinked device
    // reports account_required even if it also lacks two-factor and opt-in.
    if (!f.linked) return {false, "account_required"};
    if (!f.twoFactor) return {false, "totp_required"};
    if (!f.optedIn) return {false, "not_opted_in"};
    return {true, ""};
}

bool TrustPolicy::allowsTrustedConnect(const DeviceRecord& caller, const DeviceRecord& host, const Facts& hostFacts)
{
    const bool sameAccount = caller.accountId && host.accountId && *caller.accountId == *host.accountId;
    return sameAccount && caller.pvId != host.pvId && decide(hostFacts).trusted;
}

TrustPolicy::Facts TrustPolicy::factsOf(const DeviceRecord& device) const
{
    Facts f;
    f.linked = device.accountId.has_value();
    f.optedIn = device.trustedOptIn;
    if (f.linked) {
        const auto account = accounts_.findById(*device.accountId);
        // A device whose account id is no longer found in the store counts as unlinked, so its
        // twoFactor stays false.
        f.linked = account.has_value();
        f.twoFactor = account && account->totpEnabled;
    }
    return f;
}

bool TrustPolicy::trustedConnect(std::string_view callerId, std::string_view hostId) const
{
    const auto caller = devices_.findById(callerId);
    const auto host = devices_.findById(hostId);
    if (!caller || !host) return false;
    return allowsTrustedConnect(*caller, *host, factsOf(*host));
}

}  // namespace pv::server
