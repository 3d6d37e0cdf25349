/*
 * Implements the account API in memory for controller tests, with every coroutine finishing
 * without suspending. Public fields hold both the answers a test sets and, in `calls`, the log it
 * reads back. Login, registration and OAuth turn `signedIn` on, and logout and `deleteAccount`
 * turn it off. Failures are thrown as ApiException inside the coroutine, so the awaiting caller
 * sees them.
 */
#pragma once

#include "app/services/account/account_api.h"
#include "app/services/account/api_exception.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

// The account service in memory for controller tests: signed in or not, answers set by the test,
// every call recorded by name ("contacts", "delete 7", "trusted 123456782 1", …).
class FakeAccountApi final : public AccountApi {
public:
    QCoro::Task<> init() override { co_return; }
    bool hasAccessToken() const override { return signedIn; }

    QCoro::Task<AuthResult> login(std::string, std::string, std::optional<std::string> totp) override
    {
        // The call is logged before any refusal, so a refused login still shows up, with the code
        // when one was given.
        calls.push_back(totp ? "login+totp " + *totp : "login");
        // A set `refuseWith` takes precedence over `needTotp`.
        if (refuseWith) throw *refuseWith;
        // With `needTotp`, a login without a code returns no account and the true flag and leaves
        // `signedIn` as it was; a retry with any code succeeds.
        if (needTotp && !totp) {
            AuthResult ask{std::nullopt, true};
            co_return ask;
        }
        signedIn = true;
        AuthResult done{account, false};
        co_return done;
    }
    QCoro::Task<AuthResult> registerAccount(std::string, std::string, std::string, std::string) override
    {
        calls.push_back("register");
        signedIn = true;
        AuthResult done{account, false};
        co_return done;
    }
    QCoro::Task<AuthResult> oauth(std::string provider, std::string) override
    {
        calls.push_back("oauth " + provider);
        signedIn = true;
        AuthResult done{account, false};
        co_return done;
    }
    QCoro::Task<> changePassword(std::string, std::string next, bool revokeOthers, std::optional<std::string> totp) override
    {
        // e.g. new password "n3w", revoke true and code "123456" log "password n3w revoke 123456".
        calls.push_back("password " + next + (revokeOthers ? " revoke" : " keep") + (totp ? " " + *totp : ""));
        if (refuseWith) throw *refuseWith;
        co_return;
    }
    QCoro::Task<std::map<std::string, std::string>> totpSetup() override
    {
        calls.push_back("totp setup");
        if (refuseWith) throw *refuseWith;
        // A fixed setup answer, the same on every call.
        co_return std::map<std::string, std::string>{{"secret", "JBFHX9CSUMMI2IFV"},
                                                     {"otpauth_url", "otpauth://totp/Peraview:a@b.c?secret=JBFHX9CSUMMI2IFV"}};
    }
    QCoro::Task<> totpConfirm(std::string code) override
    {
        calls.push_back("totp " + code);
        if (refuseWith) throw *refuseWith;
        // Any code enables two-factor on the stored account, so a later `me()` reports it.
        account.totpEnabled = true;
        co_return;
    }
    QCoro::Task<Account> me() override
    {
        calls.push_back("me");
        // Returns a snapshot of `account` as it is at the time of the call.
        Account copy = account;
        co_return copy;
    }
    QCoro::Task<> deleteAccount() override
    {
        signedIn = false;
        co_return;
    }
    QCoro::Task<> logout() override
    {
        calls.push_back("logout");
        signedIn = false;
        co_return;
    }
    QCoro::Task<std::vector<Contact>> contacts() override
    {
        calls.push_back("contacts");
        std::vector<Contact> copy = serverContacts;
        co_return copy;
    }
    QCoro::Task<Contact> createContact(Contact c) override
    {
        calls.push_back("create " + c.pvId);
        // The server id is derived from the device id: pvId 123 becomes srv-123, which tests can
        // then expect in update and delete calls.
        c.id = "srv-" + c.pvId;
        co_return c;
    }
    QCoro::Task<Contact> updateContact(Contact c) override
    {
        calls.push_back("update " + c.id);
        co_return c;
    }
    QCoro::Task<> deleteContact(std::string id) override
    {
        calls.push_back("delete " + id);
        // The delete is logged first and then fails with status 503.
        if (failDeletes) throw ApiException(503, "unavailable", "down");
        co_return;
    }
    QCoro::Task<std::vector<SessionRecord>> sessions() override
    {
        calls.push_back("sessions");
        std::vector<SessionRecord> copy = serverSessions;
        co_return copy;
    }
    QCoro::Task<> reportSession(SessionRecord r) override
    {
        calls.push_back("report " + r.remotePvId);
        co_return;
    }
    QCoro::Task<std::vector<Json>> devices() override
    {
        calls.push_back("devices");
        std::vector<Json> copy = serverDevices;
        co_return copy;
    }
    QCoro::Task<> linkDevice(std::string token, std::string) override
    {
        calls.push_back("link " + token);
        co_return;
    }
    QCoro::Task<> setDeviceTrusted(std::string id, bool trusted) override
    {
        calls.push_back("trusted " + id + (trusted ? " 1" : " 0"));
        // e.g. with a refusal set, `setDeviceTrusted("9", true)` logs "trusted 9 1" and then
        // throws a 403 error.
        if (trustedRefusal) throw ApiException(403, *trustedRefusal, "refused");
        co_return;
    }
    QCoro::Task<> putBlocklist(std::vector<std::string>, std::vector<std::string>) override
    {
        calls.push_back("blocklist");
        co_return;
    }

    bool signedIn = false;
    bool needTotp = false;
    bool failDeletes = false;
    // The answer every two-factor and password call refuses with, when set.
    std::optional<ApiException> refuseWith;
    // When set, `setDeviceTrusted` throws an ApiException with status 403 carrying this text.
    std::optional<std::string> trustedRefusal;
    // The account returned by every successful sign-in and by `me`; `totpConfirm` sets its
    // `totpEnabled`.
    Account account{"5", "ann@example.org", "Ann", false, "fr"};
    std::vector<Contact> serverContacts;
    std::vector<SessionRecord> serverSessions;
    std::vector<Json> serverDevices;
    // One entry per logged call, in call order, for tests to compare with expected strings.
    std::vector<std::string> calls;
};

}  // namespace pv
