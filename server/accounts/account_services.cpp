/*
 * Builds the account side of the server from its configuration and wires the services into the API
 * object. The initializer list relies on member declaration order. Each service takes references
 * to members declared before it, so the hasher, the data key and the verifier exist before the
 * auth service uses them, and the API comes last.
 */
#include "server/accounts/account_services.h"

#include "server/store/account_store.h"

namespace pv::server {
namespace {

// Treats the configured durations' counts as seconds, so an access lifetime of 900 becomes 900000
// ms.
AuthService::Settings authSettings(const ServerConfig& c)
{
    AuthService::Settings s;
    s.accessTtlMs = c.accessTokenTtl.count() * 1000;
    s.refreshTtlMs = c.refreshTokenTtl.count() * 1000;
    s.registrationsPerHour = c.registrationsPerHour;
    return s;
}

}  // namespace

AccountServices::AccountServices(const ServerConfig& config, Stores stores, const TrustPolicy& trust,
                                 const ServerClock& clock, ServerLog& log, DeviceLinkService::IsOnline isOnline,
                                 OAuthVerifier::Fetch fetch)
    : stores_(stores),
      hasher_(Argon2Params{config.argon2MemoryKiB, config.argon2Iterations, config.argon2Parallelism}),
      secrets_(SecretBox::loadOrCreateKey(config.dataKeyFile)),
      oauth_(config.oauthIssuers, std::move(fetch), clock),
      auth_(stores.accounts, stores.tokens, hasher_, secrets_, oauth_, clock, log, authSettings(config)),
      data_(stores.accounts, stores.contacts, stores.history, AccountDataService::Limits{}),
      devices_(stores.devices, stores.accounts, trust, clock, std::move(isOnline)),
      telemetry_(stores.telemetry, clock),
      api_(auth_, data_, devices_, telemetry_, log)
{
}

void AccountServices::sweep()
{
    auth_.sweep();
    telemetry_.sweep();
}

std::string AccountServices::renderMetrics()
{
    // Text exposition format: a HELP and a TYPE line precede the gauge sample, then the telemetry
    // totals are appended as they come.
    return "# HELP peraview_accounts Accounts in the store.\n# TYPE peraview_accounts gauge\nperaview_accounts " +
           std::to_string(stores_.accounts.accountCount()) + "\n" + telemetry_.renderTotals();
}

}  // namespace pv::server
